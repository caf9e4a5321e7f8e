# The programs, test peers and data files the suite and its tests use at run
# time. Naming them here makes a machine without them fail at configure with
# the missing name (instead of tests that skip), and lets
# scripts/check-deps.sh see which packages they come from.

# kelvara_require_program(VAR NAME [PATHS...]): an executable, cached in VAR.
function(kelvara_require_program var name)
  find_program(${var} NAMES ${name} PATHS ${ARGN} /usr/sbin /sbin REQUIRED)
endfunction()

# kelvara_require_file(VAR PATH): a data file or folder at a fixed place.
function(kelvara_require_file var path)
  set(${var} ${path} CACHE FILEPATH "A run-time file of the suite or its tests")
  if(NOT EXISTS ${${var}})
    message(FATAL_ERROR "${path} is missing (scripts/setup-deps.sh installs it)")
  endif()
endfunction()

# The programs: the window's fonts and Qt's own Chinese translations.
if(KELVARA_GUI AND NOT KELVARA_FUZZ)
  kelvara_require_file(KELVARA_LATIN_MONO_FONT /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
  kelvara_require_file(KELVARA_QT_TRANSLATIONS /usr/share/qt6/translations/qtbase_zh_CN.qm)
endif()

# The tests' peers and oracles.
if(NOT KELVARA_FUZZ)
  kelvara_require_program(KELVARA_SOCAT socat)
  kelvara_require_program(KELVARA_TELNETD telnetd)
  kelvara_require_program(KELVARA_VTTEST vttest)
  kelvara_require_program(KELVARA_BC bc)
  kelvara_require_program(KELVARA_DESKTOP_FILE_VALIDATE desktop-file-validate)
  kelvara_require_program(KELVARA_DBUS_DAEMON dbus-daemon)
  kelvara_require_program(KELVARA_IBUS_DAEMON ibus-daemon)
  kelvara_require_program(KELVARA_IBUS ibus)
  # The desktop's keybinding schemas, and GLib's own settings tool, which
  # reads back what the tests wrote into their private settings file.
  kelvara_require_file(KELVARA_MEDIA_KEYS_SCHEMA
    /usr/share/glib-2.0/schemas/org.gnome.settings-daemon.plugins.media-keys.gschema.xml)
  kelvara_require_program(KELVARA_GSETTINGS gsettings)
  kelvara_require_file(KELVARA_NIST_VECTORS
    /usr/lib/python3/dist-packages/cryptography_vectors/asymmetric/RSA/pkcs1v15sign-vectors.txt)
  if(KELVARA_GUI)
    kelvara_require_program(KELVARA_XVFB Xvfb)
  endif()
endif()
