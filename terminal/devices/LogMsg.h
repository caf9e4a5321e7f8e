// The log sink of the printer side. The program's sink logs nothing; a test
// may put a recording sink in its place.
#pragma once

#include <string>

namespace Tessaro {

class ILogMsg {
public:
    virtual void Log(const char* text) = 0;
    virtual void Flush() = 0;
    virtual const char* GetName() const = 0;
    virtual ~ILogMsg() = default;
};

class CLogNothing final : public ILogMsg {
public:
    void Log(const char*) override {}
    void Flush() override {}
    const char* GetName() const override { return name_.c_str(); }

private:
    std::string name_;
};

// The process-wide sink: the do-nothing one made at program start, or the
// one installed last.
ILogMsg& LogSink();
// Installs `sink` (not owned); null puts the do-nothing sink back.
void InstallLogSink(ILogMsg* sink);

}  // namespace Tessaro
