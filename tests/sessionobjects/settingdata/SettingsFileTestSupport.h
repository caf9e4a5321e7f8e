// Shared pieces of the session-file, list and function-key file tests: a
// temporary folder, a recording message sink, and whole-file helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/MessageBox.h"
#include "platform/SafeRewrite.h"
#include "platform/TestTempFolder.h"

namespace kelvara::testing {

inline std::string ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// A test with its own folder and a message sink that records every box.
class SettingsFileTest : public ::testing::Test {
protected:
    SettingsFileTest() : scopedSink_(&sink_) {}
    ~SettingsFileTest() override { platform::SetRewriteFaultHook(nullptr); }

    std::string File(const std::string& name) const { return folder_.File(name); }
    std::size_t BoxCount() const { return sink_.Boxes().size(); }
    std::string LastBoxText() const {
        auto boxes = sink_.Boxes();
        return boxes.empty() ? std::string() : boxes.back().text;
    }
    std::string LastBoxCaption() const {
        auto boxes = sink_.Boxes();
        return boxes.empty() ? std::string() : boxes.back().caption;
    }
    // Makes the safe-rewrite helper fail at the given step ("write",
    // "fsync", "close", "rename", "open").
    void FailRewriteAt(const std::string& failingStep) {
        platform::SetRewriteFaultHook([failingStep](std::string_view step) { return step == failingStep; });
    }

    TempFolder folder_;
    platform::RecordingMessageSink sink_;

private:
    platform::ScopedMessageSink scopedSink_;
};

}  // namespace kelvara::testing
