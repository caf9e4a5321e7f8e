// The parameter catalogue: one entry per field of SessionParams, in record
// order, with the item name used in session files, the kind of value, the
// byte offset and the allowed range. The session-file writer walks it by
// index; the reader looks items up by name (ignoring letter case).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Tessaro {

// How an entry's value is stored and written. 5, 6 and 8 are not used.
enum ParamKind : std::uint32_t {
    PARAM_TEXT = 0,             // zero-filled char array of `max` bytes
    PARAM_BOOL = 1,             // u8 0/1, "true"/"false"
    PARAM_BYTE = 2,             // u8, decimal
    PARAM_WORD = 3,             // u16, decimal
    PARAM_INT = 4,              // i32, decimal
    PARAM_COLOR = 7,            // u32, "0x..." lower-case hex, zero as "0"
    PARAM_COM_BLOCK = 9,        // ComPortBlock, six sub-items
    PARAM_INIT_PORT_BLOCK = 10, // UserInitPortBlock, three sub-items
    PARAM_AUX_BLOCK = 11,       // AuxPortBlock, two sub-items
};

constexpr std::int32_t kParamNoLimit = 0x7FFFFFFF;

class CParamInfo {
public:
    CParamInfo(std::string name, std::uint32_t kind, std::uint32_t offset);
    CParamInfo(std::string name, std::uint32_t kind, std::uint32_t offset, std::int32_t max);
    CParamInfo(std::string name, std::uint32_t kind, std::uint32_t offset, std::int32_t min,
               std::int32_t max);
    virtual ~CParamInfo() = default;
    CParamInfo(const CParamInfo&) = default;
    CParamInfo& operator=(const CParamInfo&) = default;

    bool IsEmpty() const { return m_name.empty(); }

    // For a number: is value inside [min, max], compared as unsigned 32-bit.
    bool AcceptsNumber(std::uint32_t value) const;
    // For a text: the longest text the field stores (max - 1 bytes).
    std::size_t MaxTextLength() const;

    std::string m_name;
    std::uint32_t m_kind;
    std::uint32_t m_offset;  // in SessionParams, or in its block for a sub-entry
    std::int32_t m_min;      // number: lowest value; text: shortest length
    std::int32_t m_max;      // number: highest value; text: buffer size
};

// The entry that stands for a name or index the catalogue does not have.
const CParamInfo& EmptyParamInfo();

class CSettingConstants : public std::vector<CParamInfo> {
public:
    static constexpr std::size_t kMainEntryCount = 86;
    static constexpr std::size_t kBlockEntryCount = 11;
    // "Display Fonts Chinese": the last entry of the older 79-entry form.
    static constexpr std::size_t kOldFormLastIndex = 78;

    CSettingConstants();
    virtual ~CSettingConstants() = default;

    const CParamInfo& FindParam(std::string_view name) const;
    const CParamInfo& FindBlockParam(std::string_view name) const;
    const CParamInfo& FindParamByName(std::string_view name, bool inBlock) const;
    const CParamInfo& GetParam(std::size_t index) const;
    const std::string& GetParamName(std::size_t index) const;

    const std::vector<CParamInfo>& BlockParams() const { return m_blockParams; }

    // Sub-key names, read by the block readers and writers.
    const char* m_dataBit;
    const char* m_stopBit;
    const char* m_enableCheck;
    const char* m_comSpeed;
    const char* m_comProtocol;
    const char* m_checkMode;
    const char* m_physicalCom;
    const char* m_extentPort;
    const char* m_length;
    const char* m_port;
    const char* m_commandBuffer;

private:
    void RegisterSessionParams();
    void RegisterBlockParams();

    std::vector<CParamInfo> m_blockParams;
};

}  // namespace Tessaro
