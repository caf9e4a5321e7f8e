#include "sessionobjects/settingdata/SessionParams.h"
