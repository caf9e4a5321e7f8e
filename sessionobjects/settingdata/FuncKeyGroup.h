// Function-key groups: a named set of key definitions, for each key word the
// text of the bytes the key sends. Groups are the unit of the function-key
// file; the same class, with other brackets and spacing, writes the
// "Function Keys" section of a session file. A group converts to and from
// the 2200-byte KeyBindingTable the engine uses.
//
// Key value text: a byte below 0x20, a blank (0x20) and a backslash (0x5C)
// are written as "\x" and two lower-case hexadecimal digits; every other
// byte is written as itself. Escaping the blank and the backslash keeps
// blanks at either end (lines are trimmed when read) and GBK characters
// whose trail byte is 0x5C intact through a save and a load.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "sessionobjects/settingdata/KeyBindingTable.h"

namespace Tessaro {

class CFuncKeys {
public:
    using KeyMap = std::map<std::uint16_t, std::string>;  // key word -> escaped value text

    CFuncKeys();
    virtual ~CFuncKeys();
    CFuncKeys(const CFuncKeys&) = default;
    CFuncKeys& operator=(const CFuncKeys&) = default;

    // Comments, then the header, then the key lines up to the group end.
    // False when the stream is not good or no further group header follows.
    // Reading errors are thrown as std::runtime_error.
    bool ReadGroup(std::istream& in);
    // Comments, then (unless the group has neither name nor keys) the
    // header, the key lines and the end. False when a write fails.
    bool WriteGroup(std::ostream& out) const;

    virtual bool ReadComments(std::istream& in);
    virtual bool ReadName(std::istream& in);
    virtual bool ReadKeys(std::istream& in);
    virtual bool WriteComments(std::ostream& out) const;
    virtual bool WriteName(std::ostream& out) const;
    virtual bool WriteKeys(std::ostream& out) const;
    virtual bool WriteEnd(std::ostream& out) const;
    virtual std::string KeyOpen() const;
    virtual std::string KeyClose() const;
    virtual std::string Separator() const;
    virtual std::string LineEnd() const;
    virtual std::string Spacing() const;
    virtual std::string FormatKeyName(const std::string& name) const;

    void SetName(const std::string& name) { name_ = name; }
    const std::string& Name() const { return name_; }
    const KeyMap& Keys() const { return keys_; }
    KeyMap& Keys() { return keys_; }
    const std::vector<std::string>& Comments() const { return comments_; }
    std::vector<std::string>& Comments() { return comments_; }

    // Clears the table and fills one record per key, in ascending key-word
    // order. A key whose value does not decode or does not fit a record, and
    // keys beyond the table's 50 records, are left out and make the result
    // false. False (nothing done) for a null table.
    bool FillBindingTable(KeyBindingTable* table) const;
    // Adds one key per bound record (a key already present keeps its
    // value). A record whose key word has no name is skipped and makes the
    // result false; a null table does nothing.
    bool ReadBindingTable(const KeyBindingTable* table);

protected:
    // Reads the comment lines before a group header; headOnly keeps only
    // C-style blocks and stops at the first other comment.
    bool ReadCommentLines(std::istream& in, bool headOnly);

    std::vector<std::string> comments_;
    std::string name_;
    KeyMap keys_;
};

// The comment block at the head of a function-key file: C-style blocks
// only; it has no name and no keys.
class CHeadComments : public CFuncKeys {
public:
    bool ReadComments(std::istream& in) override;
    bool ReadName(std::istream& in) override;
    bool ReadKeys(std::istream& in) override;
};

// Writes the key lines of a session file's "Function Keys" section:
// [F1] = value, each line followed by "\r\n" and the tabs of the section's
// depth.
class CFuncKeySettingHandler : public CFuncKeys {
public:
    ~CFuncKeySettingHandler() override;
    bool ReadComments(std::istream& in) override;
    bool ReadName(std::istream& in) override;
    bool ReadKeys(std::istream& in) override;
    std::string KeyOpen() const override;
    std::string KeyClose() const override;
    std::string LineEnd() const override;
    std::string Spacing() const override;

    void SetLineDepth(int depth);

private:
    std::string lineEnd_ = "\r\n";  // depth 0 until SetLineDepth
};

// Why the bound records of the table cannot be written as key lines that
// read back: a key word without a name, or two key words that get the same
// name (0x81 and 0x881 are both "F1": the Caps Lock bit has no name). Empty
// when every bound record can be written.
std::string FindUnwritableBinding(const KeyBindingTable& table);

// The bytes a key sends as value text (escaped form above).
std::string EscapeKeyBytes(const std::uint8_t* bytes, std::size_t count);

// Decodes value text into output; returns the number of bytes produced,
// 0 for an empty text, -1 for a malformed escape (a trailing backslash, or
// "\x" without two more characters) or when more than capacity bytes would
// be produced. Accepted escapes: "\x"/"\X" and two hexadecimal digits,
// "\n", "\r", "\t"; a backslash before any other character is dropped.
int DecodeKeyValue(const std::string& text, std::uint8_t* output, std::size_t capacity);

// The message, "\n\n", "出错位置为：", "\n" and the position between double
// quotes.
std::string WithPosition(const std::string& message, const std::string& position);
// Throws std::runtime_error with WithPosition's text.
[[noreturn]] void ThrowWithPosition(const std::string& message, const std::string& position);

// Each "/*" counts +1 and each "*/" -1, scanning left to right.
int CountCommentBalance(const std::string& text);

// The name with its control bytes (below 0x20) removed, so that it cannot
// break the line it is written on.
std::string WithoutControlBytes(const std::string& text);

}  // namespace Tessaro
