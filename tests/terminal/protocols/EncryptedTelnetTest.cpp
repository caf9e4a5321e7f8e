// The encrypted modes end to end against test hosts that unwrap the client's
// key with OpenSSL (the RSA private key for mode 3) and run the cipher with
// OpenSSL: traffic both ways, any cut of the stream into chunks, and every
// way the set-up can fail closed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "support/EncryptedTelnetHosts.h"
#include "terminal/protocols/EncryptedTelnet.h"
#include "terminal/protocols/TelnetFixture.h"

namespace kelvara::protocols {
namespace {

const testing::OpenSslRsaKey& HostKey() {
    static testing::OpenSslRsaKey key(1024);
    return key;
}

// What the mode-3 host sends after the key exchange: the dialogue, then at
// once enciphered text with telnet commands in it.
const std::string kHostText = "login: \xc4\xe3\xba\xc3\r\n\xff\xff data \xff\xfd\x01 end\r\n";
const std::string kHostTextPlain = "login: \xc4\xe3\xba\xc3\r\n\xff data  end\r\n";

class EncryptedTelnetFixture : public TelnetFixture {
protected:
    void StartEncrypted(int kind) {
        encryption = std::make_unique<EncryptedTelnet>();
        engine.record.ServerType = static_cast<std::uint8_t>(kind);
        layer = std::make_unique<ProtocolLayer>(engine, tcp, encryption.get());
        layer->NetworkSessionStart();
        tcp.Take();
        boxes.Clear();
    }

    // Feeds `stream` cut at the given points.
    std::string FeedCut(const std::string& stream, std::vector<std::size_t> cuts) {
        std::string plain;
        std::size_t from = 0;
        cuts.push_back(stream.size());
        for (std::size_t cut : cuts) {
            if (cut > from) {
                plain += Feed(stream.substr(from, cut - from));
                from = cut;
            }
        }
        return plain;
    }

    // Every single cut of a stream of `size` bytes (0: uncut), then one byte
    // per chunk.
    static std::vector<std::vector<std::size_t>> EveryCut(std::size_t size) {
        std::vector<std::vector<std::size_t>> cuts;
        std::vector<std::size_t> everyByte;
        for (std::size_t cut = 0; cut < size; ++cut) {
            cuts.push_back({cut});
            if (cut > 0) {
                everyByte.push_back(cut);
            }
        }
        cuts.push_back(everyByte);
        return cuts;
    }

    static std::string CutText(const std::vector<std::size_t>& cuts) {
        return cuts.size() == 1 ? "cut at " + std::to_string(cuts[0]) : "one byte per chunk";
    }

    // Mode 3 up to the host's key: the client's reply is unwrapped.
    void ExchangeAesKey(testing::AesTestHost& host) {
        StartEncrypted(kServerAes);
        EXPECT_EQ(Feed(host.OfferPublicKey()), "");
        bool sawIac = true;
        ASSERT_TRUE(host.TakeKeyReply(tcp.Take(), &sawIac));
        EXPECT_FALSE(sawIac) << "an unescaped 0xFF in the option-220 reply";
    }

    // Mode 1 up to the client's key.
    void ExchangeStreamKey(testing::StreamCipherTestHost& host) {
        StartEncrypted(kServerStreamCipher13);  // bind-protocol 1.3: mode 1 allowed
        EXPECT_EQ(Feed(testing::StreamCipherTestHost::ChooseStreamCipher() +
                       testing::StreamCipherTestHost::AskForKey()),
                  "");
        const std::string reply = tcp.Take();
        EXPECT_GE(reply.size(), 262u);
        EXPECT_LE(reply.size(), 518u);
        ASSERT_TRUE(host.TakeKeyReply(reply));
    }

    std::unique_ptr<EncryptedTelnet> encryption;
};

std::string StreamHostIdentity(const testing::RecordingTcpLink& tcp, int window) {
    return tcp.localIp + "." + std::to_string(window) + "." + tcp.mac;
}

TEST_F(EncryptedTelnetFixture, StreamCipherModeBothWays) {
    testing::StreamCipherTestHost host(StreamHostIdentity(tcp, 3), 3);
    ExchangeStreamKey(host);
    EXPECT_EQ(Feed(host.Send(kHostText)), kHostTextPlain);
    EXPECT_EQ(host.Receive(tcp.Take()), Bytes({kIac, kWill, 1})) << "the answer to DO ECHO is enciphered";
    const std::uint8_t keys[] = {'l', 's', '\r', 0xFF};
    layer->NetworkSendToHost(keys, sizeof keys);
    EXPECT_EQ(host.Receive(tcp.Take()), std::string("ls\r\0\xff\xff", 6));
}

TEST_F(EncryptedTelnetFixture, StreamCipherKeysDifferEverySession) {
    testing::StreamCipherTestHost first(StreamHostIdentity(tcp, 3), 3);
    ExchangeStreamKey(first);
    testing::StreamCipherTestHost second(StreamHostIdentity(tcp, 3), 3);
    ExchangeStreamKey(second);
    EXPECT_NE(first.SessionKey(), second.SessionKey());
}

TEST_F(EncryptedTelnetFixture, StreamCipherAnyCutGivesTheSameBytes) {
    for (std::size_t cut = 0; cut <= kHostText.size(); ++cut) {
        testing::StreamCipherTestHost host(StreamHostIdentity(tcp, 3), 3);
        ExchangeStreamKey(host);
        ASSERT_EQ(FeedCut(host.Send(kHostText), {cut}), kHostTextPlain) << "cut at " << cut;
    }
}

// The host asks for the key and goes on in plain in the same write: it
// cannot encipher before it has read the client's key. So what follows the
// request in the chunk that holds its end is plain; the host's next write
// is enciphered, and so is the client's answer behind its key. (Where the
// request's end and the plain bytes behind it come in different receives,
// those bytes cannot be told from the host's first enciphered ones: a
// host's one write comes whole in one receive of the terminal.)
TEST_F(EncryptedTelnetFixture, StreamCipherHostWritesInPlainUntilItHasTheKey) {
    const std::string exchange =
        testing::StreamCipherTestHost::ChooseStreamCipher() + testing::StreamCipherTestHost::AskForKey();
    const std::string behind = "login: " + Bytes({kIac, kDo, 1});
    for (const auto& cuts : EveryCut(exchange.size())) {
        testing::StreamCipherTestHost host(StreamHostIdentity(tcp, 3), 3);
        StartEncrypted(kServerStreamCipher13);
        ASSERT_EQ(FeedCut(exchange + behind, cuts), "login: ") << CutText(cuts);
        std::string afterKey;
        ASSERT_TRUE(host.TakeKeyReply(tcp.Take(), &afterKey)) << CutText(cuts);
        EXPECT_EQ(afterKey, Bytes({kIac, kWill, 1})) << CutText(cuts) << ": the answer goes out enciphered";
        EXPECT_EQ(Feed(host.Send(kHostText)), kHostTextPlain) << CutText(cuts);
        EXPECT_EQ(tcp.Take(), "") << CutText(cuts) << ": DO ECHO was answered once";
    }
}

// Option 102 turns the host's cipher off (its last enciphered bytes) and on
// again (its last plain ones), inside one write: the client follows at the
// byte, both ways, and the stream goes on where it stopped.
TEST_F(EncryptedTelnetFixture, StreamCipherStopsAndStartsWhereTheHostSetsOption102) {
    const std::string offText = "off" + Bytes({kIac, kDo, 201});
    const std::string onText = "on again" + Bytes({kIac, kDo, 202});
    // The two writes of each round are cut at one byte between them.
    std::size_t offSize = 0;
    std::size_t onSize = 0;
    for (std::size_t round = 0; round == 0 || round <= offSize + onSize; ++round) {
        testing::StreamCipherTestHost host(StreamHostIdentity(tcp, 3), 3);
        ExchangeStreamKey(host);
        // In the order the host sends them.
        std::string off = host.Send("on ");
        off += host.SetCipherMode(0);
        off += host.Send(offText);
        std::string on = host.Send("; ");
        on += host.SetCipherMode(1);
        on += host.Send(onText);
        offSize = off.size();
        onSize = on.size();
        const std::string where = "round " + std::to_string(round);
        const std::size_t offCut = round <= offSize ? round : 0;
        const std::size_t onCut = round > offSize ? round - offSize : 0;

        ASSERT_EQ(FeedCut(off, {offCut}), "on off") << where;
        EXPECT_EQ(tcp.Take(), Bytes({kIac, kWont, 201})) << where << ": answered in plain";
        const std::uint8_t typedOff[] = {'x', '\r'};
        layer->NetworkSendToHost(typedOff, sizeof typedOff);
        EXPECT_EQ(tcp.Take(), std::string("x\r\0", 3)) << where << ": typed keys go out in plain";

        ASSERT_EQ(FeedCut(on, {onCut}), "; on again") << where;
        EXPECT_EQ(host.Receive(tcp.Take()), Bytes({kIac, kWont, 202})) << where << ": answered enciphered";
        const std::uint8_t typedOn[] = {'y', '\r'};
        layer->NetworkSendToHost(typedOn, sizeof typedOn);
        EXPECT_EQ(host.Receive(tcp.Take()), std::string("y\r\0", 3)) << where;
        EXPECT_EQ(Feed(host.Send(kHostText)), kHostTextPlain) << where;
    }
}

// One write of a host that sets option 102 many times: stretches of text,
// each with a question (DO <option>) or none, and the mode it sets behind
// each. Whatever the cuts, the client shows the text and answers each
// question enciphered exactly while the host's cipher is on at that point.
struct SwitchStretch {
    std::string text;
    int question;  // 0: none
    int modeBehind;  // -1: none
};

struct SwitchCase {
    const char* what;
    std::vector<SwitchStretch> stretches;
};

std::vector<SwitchStretch> RepeatedPairs(int pairs, bool withText) {
    std::vector<SwitchStretch> out;
    for (int k = 0; k < pairs; ++k) {
        const std::string number = std::to_string(k);
        out.push_back({withText ? "on" + number + " " : "", withText ? 200 + k % 50 : 0, 0});
        out.push_back({withText ? "off" + number + " " : "", withText ? 150 + k % 50 : 0, 1});
    }
    out.push_back({"end\r\n", 120, -1});
    return out;
}

TEST_F(EncryptedTelnetFixture, StreamCipherFollowsManySwitchesInOneWriteAtEveryCut) {
    const SwitchCase cases[] = {
        {"off and on again, text and a question in every stretch", RepeatedPairs(12, true)},
        {"pairs back to back, nothing between", RepeatedPairs(40, false)},
        {"each mode set twice in a row",
         {{"a", 210, 0}, {"b", 0, 0}, {"c", 211, 1}, {"d", 212, 1}, {"e", 213, 0}, {"f", 0, 1}, {"g", 214, -1}}},
        {"a switch right behind another command",
         {{"x", 0, 0}, {"y", 215, 1}, {"", 216, 0}, {"", 217, 1}, {"z", 0, -1}}},
    };
    for (const SwitchCase& c : cases) {
        // The stream is the same bytes for every host of this case but for
        // the key, so its size comes from the first one.
        std::size_t size = 0;
        for (std::size_t round = 0; round == 0 || round <= size; ++round) {
            testing::StreamCipherTestHost host(StreamHostIdentity(tcp, 3), 3);
            ExchangeStreamKey(host);
            std::string stream;
            std::string shown;
            struct Answer {
                std::string bytes;
                bool enciphered;
            };
            std::vector<Answer> answers;
            bool on = true;
            for (const SwitchStretch& s : c.stretches) {
                std::string text = s.text;
                if (s.question != 0) {
                    text += Bytes({kIac, kDo, s.question});
                    answers.push_back({Bytes({kIac, kWont, s.question}), on});
                }
                stream += host.Send(text);
                shown += s.text;
                if (s.modeBehind >= 0) {
                    stream += host.SetCipherMode(s.modeBehind);
                    on = s.modeBehind == 1;
                }
            }
            size = stream.size();
            // Round 0 feeds the write whole, round `size` one byte per chunk,
            // the others cut it once.
            std::vector<std::size_t> cuts;
            if (round == size) {
                for (std::size_t k = 1; k < size; ++k) {
                    cuts.push_back(k);
                }
            } else if (round > 0) {
                cuts.push_back(round);
            }
            const std::string where = std::string(c.what) + ", " +
                                      (round == 0 ? "whole" : round == size ? "one byte per chunk"
                                                                            : "cut at " + std::to_string(round));
            ASSERT_EQ(FeedCut(stream, cuts), shown) << where;
            const std::string sent = tcp.Take();
            std::size_t at = 0;
            for (const Answer& answer : answers) {
                const std::string piece = sent.substr(at, answer.bytes.size());
                at += answer.bytes.size();
                EXPECT_EQ(answer.enciphered ? host.ReceiveEnciphered(piece) : piece, answer.bytes)
                    << where << ": the answer at " << at;
            }
            EXPECT_EQ(at, sent.size()) << where;
            const std::uint8_t typed[] = {'k', '\r'};
            layer->NetworkSendToHost(typed, sizeof typed);
            const std::string typedWire = tcp.Take();
            EXPECT_EQ(on ? host.ReceiveEnciphered(typedWire) : typedWire, std::string("k\r\0", 3)) << where;
            EXPECT_EQ(Feed(host.Send(kHostText)), kHostTextPlain) << where;
        }
    }
}

// When a host stops enciphering inside a chunk, the layer keeps only the
// bytes before that point deciphered: the receive state goes back to their
// end, whichever cipher ran, inside a block of the AES feedback or across
// one.
TEST_F(EncryptedTelnetFixture, TakeBackDecryptGoesBackToWhereTheKeptBytesEnd) {
    const std::string text = "abcdefghijklmnopqrstuvwxyz";
    const std::size_t keptCounts[] = {0, 5, 16, 17, text.size()};
    for (int mode : {1, 3}) {
        for (std::size_t kept : keptCounts) {
            const std::string where = "mode " + std::to_string(mode) + ", " + std::to_string(kept) + " kept";
            testing::StreamCipherTestHost streamHost(StreamHostIdentity(tcp, 3), 3);
            testing::AesTestHost aesHost(HostKey());
            std::string wire;
            if (mode == 1) {
                ExchangeStreamKey(streamHost);
                wire = streamHost.Send(text);
            } else {
                ExchangeAesKey(aesHost);
                Feed(testing::AesTestHost::Dialogue());
                wire = aesHost.Send(text);
            }
            const auto* received = reinterpret_cast<const std::uint8_t*>(wire.data());
            std::vector<std::uint8_t> out(wire.size());
            encryption->ChunkArrives();
            ASSERT_TRUE(encryption->Decrypt(received, out.data(), static_cast<int>(wire.size()))) << where;
            encryption->TakeBackDecrypt(received, static_cast<int>(kept));
            const std::size_t rest = wire.size() - kept;
            ASSERT_TRUE(encryption->Decrypt(received + kept, out.data(), static_cast<int>(rest))) << where;
            EXPECT_EQ(std::string(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(rest)), text.substr(kept))
                << where;
        }
    }
}

// Both types against a host that checks every byte of the client's side of
// the dialogue: type 1 enciphers from the start on, type 3 keeps the session
// in plain and says so on the screen.
TEST_F(EncryptedTelnetFixture, AesModeBothWaysForEachType) {
    const std::string notice = kUnencipheredLinkNotice;
    struct Case {
        int type;
        std::string shown;  // the host's text as the terminal gets it
    };
    const Case cases[] = {
        {1, kHostTextPlain},
        {3, notice + kHostTextPlain},
    };
    for (const Case& c : cases) {
        testing::AesTestHost host(HostKey(), c.type);
        ExchangeAesKey(host);
        EXPECT_EQ(encryption->AesNegotiatedType(), 1);
        const int dropsBefore = engine.drops;
        EXPECT_EQ(Feed(host.OwnDialogue() + host.Send(kHostText)), c.shown) << c.type;
        EXPECT_EQ(encryption->AesNegotiatedType(), c.type);
        // The dialogue's answers go out in plain, then the answer to DO ECHO
        // (silent once AES is negotiated: nothing).
        EXPECT_EQ(tcp.Take(), testing::AesTestHost::DialogueAnswers(c.type, "vt220")) << c.type;
        const std::uint8_t keys[] = {'p', 'w', 'd', '\r'};
        layer->NetworkSendToHost(keys, sizeof keys);
        EXPECT_EQ(host.Receive(tcp.Take()), std::string("pwd\r\0", 5)) << c.type;
        EXPECT_EQ(Feed(host.Send("more\r\n")), "more\r\n") << c.type;
        EXPECT_EQ(encryption->Running(), c.type == 1) << c.type;
        EXPECT_TRUE(boxes.Boxes().empty()) << c.type;
        EXPECT_EQ(engine.drops, dropsBefore) << c.type;
    }
}

// The hosts send the key's 0xFF bytes without doubling them: the client
// takes a bare IAC inside the key as key data.
// Whether a key offered bare has a 0xFF, none of which reads as a command.
// A key that ends in 0xFF is passed over too: before the closing IAC SE it
// reads as a doubled IAC, on any client.
bool HasOnlyDataIacs(const std::string& offer) {
    const std::string key = offer.substr(3, offer.size() - 5);
    if (key.find('\xff') == std::string::npos || key.back() == '\xff') {
        return false;
    }
    for (const char* command : {"\xff\xf0", "\xff\xfa", "\xff\xff"}) {
        if (key.find(command) != std::string::npos) {
            return false;
        }
    }
    return true;
}

TEST_F(EncryptedTelnetFixture, AesKeyWithBareIacBytes) {
    // Most keys have such a byte; a few tries find one.
    std::unique_ptr<testing::OpenSslRsaKey> key;
    for (int tries = 0; tries < 50 && key == nullptr; ++tries) {
        auto candidate = std::make_unique<testing::OpenSslRsaKey>(1024);
        if (HasOnlyDataIacs(testing::AesTestHost(*candidate).OfferPublicKey(true))) {
            key = std::move(candidate);
        }
    }
    ASSERT_NE(key, nullptr);
    testing::AesTestHost host(*key);
    StartEncrypted(kServerAes);
    Feed(host.OfferPublicKey(true));
    bool sawIac = true;
    ASSERT_TRUE(host.TakeKeyReply(tcp.Take(), &sawIac));
    EXPECT_FALSE(sawIac);
    EXPECT_EQ(Feed(testing::AesTestHost::Dialogue() + host.Send(kHostText)), kHostTextPlain);
}

// The host starts its cipher (type 1) or not (type 3) with its last step of
// the dialogue and goes on in the same write: whatever the cuts, the client
// answers every step in plain and takes the text behind the start as the
// host sent it.
TEST_F(EncryptedTelnetFixture, AesModeAnyCutGivesTheSameBytes) {
    const std::string notice = kUnencipheredLinkNotice;
    std::mt19937 random(7);
    for (int type : {1, 3}) {
        const std::string shown = (type == 3 ? notice : "") + kHostTextPlain;
        const std::size_t streamSize = testing::AesTestHost::Dialogue(type).size() + kHostText.size();
        std::vector<std::vector<std::size_t>> rounds = EveryCut(streamSize);
        for (int round = 0; round < 60; ++round) {
            std::vector<std::size_t> cuts;
            for (int k = 0; k < 4; ++k) {
                cuts.push_back(random() % (streamSize + 1));
            }
            std::sort(cuts.begin(), cuts.end());
            rounds.push_back(cuts);
        }
        for (const auto& cuts : rounds) {
            const std::string where = "type " + std::to_string(type) + ", " +
                                      (cuts.size() == 4 ? std::string("four cuts") : CutText(cuts));
            testing::AesTestHost host(HostKey(), type);
            ExchangeAesKey(host);
            const std::string stream = host.OwnDialogue() + host.Send(kHostText);
            ASSERT_EQ(FeedCut(stream, cuts), shown) << where;
            EXPECT_EQ(tcp.Take(), testing::AesTestHost::DialogueAnswers(type, "vt220")) << where;
            const std::uint8_t keys[] = {'x', 0xFF};
            layer->NetworkSendToHost(keys, sizeof keys);
            EXPECT_EQ(host.Receive(tcp.Take()), "x\xff\xff") << where;
        }
    }
}

// The client's answers with its IAC SB 220 2 <128 wrapped bytes> IAC SE,
// whose bytes are new every time, written as "<key reply>".
std::string WithKeyReplyMarked(const std::string& answers) {
    const std::string start = Bytes({kIac, kSb, 220, 2});
    const std::size_t at = answers.find(start);
    const std::size_t end = at + start.size() + 128;
    if (at == std::string::npos || answers.size() < end + 2 || answers.compare(end, 2, Bytes({kIac, kSe})) != 0) {
        return answers;
    }
    return answers.substr(0, at) + "<key reply>" + answers.substr(end + 2);
}

// Once AES has started, each direction runs on with its key schedule,
// register and offset for the whole session. The host keeps its own
// registers as well and sends everything behind its start enciphered: a
// repeated IAC SB 38 3 0 IAC SE (still answered, through the running
// register), a second public key, its whole dialogue again or a refusal of
// AES change neither direction, wherever the stream is cut.
TEST_F(EncryptedTelnetFixture, AesRegistersRunOnForTheWholeSession) {
    const std::string start = testing::Subnegotiation(38, std::string("\x03\x00", 2));
    testing::AesTestHost keyOffer(HostKey());
    struct Case {
        const char* what;
        std::string behindStart;  // what the host sends behind its start, before enciphering
        std::string shown;
        std::string answers;  // what the client sends behind its first answer to the start
    };
    const Case cases[] = {
        {"the start repeated", "one " + start + "two " + start + start + "three\r\n", "one two three\r\n",
         start + start + start},
        {"a second key, then a start", "one " + keyOffer.OfferPublicKey() + start + "two\r\n", "one two\r\n",
         "<key reply>" + start},
        {"the whole dialogue again", "one " + testing::AesTestHost::Dialogue(1) + "two\r\n", "one two\r\n",
         testing::AesTestHost::DialogueAnswers(1, "vt220")},
        {"AES refused after the start", "one " + testing::AesTestHost::DeclineAes() + Bytes({kIac, kDo, 1}) + start +
                                            "two\r\n",
         "one two\r\n", Bytes({kIac, kWill, 1})},
    };
    for (const Case& c : cases) {
        const std::size_t size = testing::AesTestHost::Dialogue(1).size() + c.behindStart.size();
        for (const auto& cuts : EveryCut(size)) {
            const std::string where = std::string(c.what) + ", " + CutText(cuts);
            testing::AesTestHost host(HostKey());
            ExchangeAesKey(host);
            const std::string stream = host.OwnDialogue() + host.Send(c.behindStart);
            ASSERT_EQ(stream.size(), size);
            EXPECT_EQ(FeedCut(stream, cuts), c.shown) << where;
            const std::string sent = tcp.Take();
            const std::string dialogueAnswers = testing::AesTestHost::DialogueAnswers(1, "vt220");
            ASSERT_EQ(sent.substr(0, dialogueAnswers.size()), dialogueAnswers) << where;
            EXPECT_EQ(WithKeyReplyMarked(host.Receive(sent.substr(dialogueAnswers.size()))), c.answers) << where;
            const std::uint8_t keys[] = {'x', 0xFF};
            layer->NetworkSendToHost(keys, sizeof keys);
            EXPECT_EQ(host.Receive(tcp.Take()), "x\xff\xff") << where;
            EXPECT_EQ(Feed(host.Send(kHostText)), kHostTextPlain) << where;
            EXPECT_TRUE(boxes.Boxes().empty()) << where;
        }
    }
}

TEST_F(EncryptedTelnetFixture, AesKeysDifferEverySession) {
    testing::AesTestHost first(HostKey());
    ExchangeAesKey(first);
    testing::AesTestHost second(HostKey());
    ExchangeAesKey(second);
    EXPECT_NE(first.SessionValue(), second.SessionValue());
}

const AesLibrary* NoAesLibrary() { return nullptr; }

int PublicKeyRefused(const PublicKeyRecord&, const std::uint8_t*, int, std::uint8_t*, int* outLength) {
    *outLength = 0;
    return -1;
}

// Wraps to bytes that would all travel as 0xFF the first `kBadTries` times.
int g_wrapCalls = 0;
constexpr int kBadTries = 3;
int WrapsToIacFirst(const PublicKeyRecord&, const std::uint8_t*, int, std::uint8_t* out, int* outLength) {
    ++g_wrapCalls;
    for (int k = 0; k < 128; ++k) {
        out[k] = g_wrapCalls <= kBadTries ? 0xCF : static_cast<std::uint8_t>(k);
    }
    *outLength = 128;
    return 0;
}

int AlwaysWrapsToIac(const PublicKeyRecord&, const std::uint8_t*, int, std::uint8_t* out, int* outLength) {
    ++g_wrapCalls;
    std::memset(out, 0xCF, 128);
    *outLength = 128;
    return 0;
}

TEST_F(EncryptedTelnetFixture, WrappedKeyIsRedoneUntilNoByteReadsAsIac) {
    testing::AesTestHost host(HostKey());
    StartEncrypted(kServerAes);
    encryption->UsePublicKeyEncrypt(WrapsToIacFirst);
    g_wrapCalls = 0;
    Feed(host.OfferPublicKey());
    EXPECT_EQ(g_wrapCalls, kBadTries + 1);
    std::string expected = Bytes({kIac, kSb, 220, 2});
    for (int k = 0; k < 128; ++k) {
        expected.push_back(static_cast<char>(k + 0x30));
    }
    expected += Bytes({kIac, kSe});
    EXPECT_EQ(tcp.Take(), expected);
    EXPECT_TRUE(boxes.Boxes().empty());
}

// Every failure of the set-up ends the session with its message, and
// nothing claims a mode the client cannot run. (Type 3 is no failure: it
// needs no key and no cipher.)
TEST_F(EncryptedTelnetFixture, SetUpFailsClosed) {
    testing::AesTestHost host(HostKey());
    const std::string key = host.OfferPublicKey();
    std::string shortKey = testing::Subnegotiation(220, std::string(513, '\x01')).substr(0, 3 + 512) + "\xff\xf0";
    struct Case {
        const char* what;
        AesLibraryLoader loader;
        PublicKeyEncrypt wrap;
        std::string stream;
        const char* message;
        bool replyExpected;
    };
    const Case cases[] = {
        {"no ORDA_CRYPT", NoAesLibrary, nullptr, key, kCipherLibraryMissingMessage, false},
        {"public-key step fails", nullptr, PublicKeyRefused, key, kKeyExchangeFailedMessage, false},
        {"every wrap has an IAC", nullptr, AlwaysWrapsToIac, key, kKeyExchangeFailedMessage, false},
        {"type 1 started without a key", nullptr, nullptr, shortKey + testing::AesTestHost::Dialogue(1),
         kKeyExchangeFailedMessage, false},
    };
    for (const Case& c : cases) {
        StartEncrypted(kServerAes);
        if (c.loader != nullptr) {
            encryption->UseAesLoader(c.loader);
        }
        if (c.wrap != nullptr) {
            encryption->UsePublicKeyEncrypt(c.wrap);
        }
        const int dropsBefore = engine.drops;
        Feed(c.stream);
        const auto shown = boxes.Boxes();
        ASSERT_EQ(shown.size(), 1u) << c.what;
        EXPECT_EQ(shown[0].text, c.message) << c.what;
        EXPECT_EQ(shown[0].caption, "kelv-telnet") << c.what;
        EXPECT_EQ(engine.drops, dropsBefore + 1) << c.what;
        EXPECT_EQ(tcp.Take().find("\xff\xfa\xdc\x02") != std::string::npos, c.replyExpected) << c.what;
        const std::uint8_t typed[] = {'a'};
        layer->NetworkSendToHost(typed, 1);
        EXPECT_FALSE(encryption->Running()) << c.what;
        EXPECT_EQ(encryption->AesNegotiatedType(), 0) << c.what << ": a mode that cannot run is not claimed";
    }
}

// Type 3 runs no cipher, so it needs no key from the client; the notice shows once per session, where the cipher
// would have started.
TEST_F(EncryptedTelnetFixture, TypeThreeSessionGoesOnInPlain) {
    const std::string notice = kUnencipheredLinkNotice;
    const std::string shortKey = testing::Subnegotiation(220, "\x01" + std::string(511, '\x31'));
    const std::string start = testing::Subnegotiation(38, std::string("\x03\x00", 2));
    const std::string proposeOneConfirmThree = testing::Subnegotiation(38, std::string("\x00\x01\x01", 3)) +
                                               testing::Subnegotiation(38, std::string("\x02\x03\x02", 3)) + start;
    struct Case {
        const char* what;
        std::string stream;
        std::string shown;
    };
    const Case cases[] = {
        {"no key was offered", shortKey + testing::AesTestHost::Dialogue(3) + "text", notice + "text"},
        {"type 1 proposed, type 3 confirmed", shortKey + proposeOneConfirmThree + "text", notice + "text"},
        {"started twice: one notice", shortKey + testing::AesTestHost::Dialogue(3) + "a" + start + "b",
         notice + "ab"},
        {"confirmed but not started: no notice yet",
         shortKey + testing::Subnegotiation(38, std::string("\x02\x03\x02", 3)) + "text", "text"},
    };
    for (const Case& c : cases) {
        StartEncrypted(kServerAes);
        const int dropsBefore = engine.drops;
        EXPECT_EQ(Feed(c.stream), c.shown) << c.what;
        EXPECT_TRUE(boxes.Boxes().empty()) << c.what;
        EXPECT_EQ(engine.drops, dropsBefore) << c.what;
        EXPECT_EQ(encryption->AesNegotiatedType(), 3) << c.what;
        EXPECT_FALSE(encryption->Running()) << c.what;
        tcp.Take();
        const std::uint8_t typed[] = {'a', '\r'};
        layer->NetworkSendToHost(typed, sizeof typed);
        EXPECT_EQ(tcp.Take(), std::string("a\r\0", 3)) << c.what << ": typed keys go out in plain";
    }
}

TEST_F(EncryptedTelnetFixture, PublicKeyOptionEdges) {
    StartEncrypted(kServerAes);
    // Exactly 512 data bytes: the type is 1, nothing is sent.
    Feed(testing::Subnegotiation(220, "\x01" + std::string(511, '\x31')));
    EXPECT_EQ(encryption->AesNegotiatedType(), 1);
    EXPECT_EQ(tcp.Take(), "");
    Feed(testing::Subnegotiation(220, std::string("\x03\x01", 2)));
    EXPECT_EQ(encryption->AesNegotiatedType(), 0) << "220 3 with a non-zero byte: no AES";
    // Option 38 is not taken while no type is negotiated.
    Feed(testing::Subnegotiation(38, std::string("\x07\x00", 2)));
    EXPECT_EQ(tcp.Take(), "");
    // Another kind takes no part in the exchange.
    StartEncrypted(kServerGeneral);
    testing::AesTestHost host(HostKey());
    Feed(host.OfferPublicKey());
    EXPECT_EQ(encryption->AesNegotiatedType(), 0);
    EXPECT_EQ(tcp.Take().find("\xff\xfa\xdc"), std::string::npos);
}

// IAC SB 220 3 <n> IAC SE with n non-zero: the host will have no AES,
// whatever came before, and the client answers its options as any client
// does, byte for byte. With n zero nothing is declined: the exchange leaves
// the type at 1 and the options to the AES dialogue.
TEST_F(EncryptedTelnetFixture, HostThatDeclinesAesGetsItsOptionsAnswered) {
    const std::string shortKey = testing::Subnegotiation(220, "\x01" + std::string(511, '\x31'));
    const std::string answers = testing::AesTestHost::PlainAnswers("vt220");
    struct Case {
        const char* what;
        std::string before;
        std::string answers;
        int type;
    };
    const Case cases[] = {
        {"declined before any key", testing::AesTestHost::DeclineAes(), answers, 0},
        {"declined with 255", testing::AesTestHost::DeclineAes('\xff'), answers, 0},
        {"declined after a key", shortKey + testing::AesTestHost::DeclineAes(), answers, 0},
        {"220 3 0 declines nothing", testing::AesTestHost::DeclineAes('\0'), "", 1},
    };
    for (const Case& c : cases) {
        const std::string stream = c.before + testing::AesTestHost::PlainNegotiation() + "text";
        for (const auto& cuts : EveryCut(stream.size())) {
            StartEncrypted(kServerAes);
            ASSERT_EQ(FeedCut(stream, cuts), "text") << c.what << ", " << CutText(cuts);
            EXPECT_EQ(tcp.Take(), c.answers) << c.what << ", " << CutText(cuts);
            EXPECT_EQ(encryption->AesNegotiatedType(), c.type) << c.what << ", " << CutText(cuts);
        }
    }
}

// One step of the option-38 dialogue once the host's key set the type to 1.
TEST_F(EncryptedTelnetFixture, EncryptOptionDialogueCases) {
    const std::string terminalType = Bytes({kIac, kSb, 24, 0}) + "vt220" + Bytes({kIac, kSe});
    const std::string offer =
        Bytes({kIac, kSb, 38, 1, 1, 3, kIac, kSe, kIac, kWill, 24, kIac, kWont, 32, kIac, kWont, 35, kIac, kWont, 39});
    struct Case { const char* what; std::string payload; std::string reply; int type; };
    const Case cases[] = {
        {"send 1: the client offers types 1 and 3", Bytes({1, 1}), offer, 1},
        {"send 3: the same offer", Bytes({1, 3}), offer, 1},
        {"send 7: no AES", Bytes({1, 7}), "", 0},
        {"propose 1", Bytes({0, 1, 1}), Bytes({kIac, kSb, 38, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, kIac, kSe}), 1},
        {"propose 1 with another mark", Bytes({0, 1, 2}), "", 0},
        {"propose 3", Bytes({0, 3, 1}), Bytes({kIac, kSb, 38, 0, 3, 1, 0, 0, 0, 0, 0, 0, 0, 0, kIac, kSe}), 3},
        {"propose 3 with another mark", Bytes({0, 3, 2}), "", 0},
        {"propose 2", Bytes({0, 2, 1}), "", 0},
        {"confirm 1", Bytes({2, 1, 2}), Bytes({kIac, kSb, 38, 2, 1, 2, kIac, kSe}) + terminalType, 1},
        {"confirm 3", Bytes({2, 3, 2}), Bytes({kIac, kSb, 38, 2, 3, 2, kIac, kSe}) + terminalType, 3},
        {"confirm 3 with mark 1: no terminal type", Bytes({2, 3, 1}), "", 0},
        {"confirm 5: no AES, the terminal type all the same", Bytes({2, 5, 2}), terminalType, 0},
        {"step 7", Bytes({7, 0}), Bytes({kIac, kSb, 38, 7, 0, kIac, kSe}), 1},
        {"step 7 with a non-zero byte", Bytes({7, 1}), "", 1},
    };
    for (const Case& c : cases) {
        StartEncrypted(kServerAes);
        Feed(testing::Subnegotiation(220, "\x01" + std::string(511, '\x31')));
        ASSERT_EQ(encryption->AesNegotiatedType(), 1) << c.what;
        Feed(testing::Subnegotiation(38, c.payload));
        EXPECT_EQ(tcp.Take(), c.reply) << c.what;
        EXPECT_EQ(encryption->AesNegotiatedType(), c.type) << c.what;
        EXPECT_TRUE(boxes.Boxes().empty()) << c.what;
    }
}

TEST_F(EncryptedTelnetFixture, StreamKeyIsOnlyGivenWhenTheHostChoseTheCipher) {
    StartEncrypted(kServerStreamCipher13);
    Feed(testing::StreamCipherTestHost::AskForKey());
    EXPECT_EQ(tcp.Take(), "") << "option 104 before option 102 chose the cipher";
    EXPECT_FALSE(encryption->Running());
    StartEncrypted(kServerAes);
    Feed(testing::StreamCipherTestHost::ChooseStreamCipher() + testing::StreamCipherTestHost::AskForKey());
    EXPECT_EQ(tcp.Take().find("\xff\xfa\x68"), std::string::npos) << "only the first own kind";
}

TEST_F(EncryptedTelnetFixture, SessionEndStopsTheCiphers) {
    testing::StreamCipherTestHost host(StreamHostIdentity(tcp, 3), 3);
    ExchangeStreamKey(host);
    ASSERT_TRUE(encryption->Running());
    layer->TelnetSessionReset();
    EXPECT_FALSE(encryption->Running());
    testing::AesTestHost aesHost(HostKey());
    ExchangeAesKey(aesHost);
    Feed(testing::AesTestHost::Dialogue());
    ASSERT_TRUE(encryption->Running());
    layer->TelnetSessionReset();
    EXPECT_FALSE(encryption->Running());
    EXPECT_EQ(encryption->AesNegotiatedType(), 0);
}

}  // namespace
}  // namespace kelvara::protocols
