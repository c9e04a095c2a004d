// Feeds arbitrary bytes to everything the daemon decodes from outside: the frame
// splitter, the message parser, and the command, state and journal decoders.
// Whatever decodes must encode back to an equal value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Platform/HelperWire.hpp"
#include "PrivilegedHelperKit/HelperState.hpp"
#include "PrivilegedHelperKit/PrivilegedCommand.hpp"
#include "PrivilegedHelperKit/RestoreJournal.hpp"

using namespace PrivilegedHelperKit;

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

void decodeEverything(std::string_view payload) {
    if (auto message = Platform::HelperWire::parseMessage(payload)) {
        check(Platform::HelperWire::isValidUtf8(payload));
        auto command = message->find("command");
        if (command != message->end()) {
            auto decoded = PrivilegedCommand::decode(*command);
            if (decoded.ok()) {
                auto again = PrivilegedCommand::decode(std::string_view(decoded.value->encoded()));
                check(again.ok() && *again.value == *decoded.value);
                (void)decoded.value->auditLabel();
            }
        }
        auto state = HelperState::decode(*message);
        if (state.ok()) {
            auto again = HelperState::decode(std::string_view(state.value->encoded()));
            check(again.ok() && *again.value == *state.value);
        }
    }
    auto command = PrivilegedCommand::decode(payload);
    if (command.ok()) check(PrivilegedCommand::decode(command.value->toJson()).value == command.value);
    auto journal = RestoreJournal::decoded(payload);
    if (journal.ok()) {
        auto again = RestoreJournal::decoded(journal.value->encoded());
        check(again.ok() && *again.value == *journal.value);
        (void)journal.value->restoreCommands();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    // The input as a stream of frames, split at an input-chosen point to exercise
    // frames arriving in pieces.
    Platform::HelperWire::FrameDecoder decoder;
    const std::size_t split = size ? data[0] % (size + 1) : 0;
    decoder.append(bytes.substr(0, split));
    std::string payload;
    int frames = 0;
    auto drain = [&] {
        for (;;) {
            auto status = decoder.next(payload);
            if (status != Platform::HelperWire::FrameDecoder::Status::frame) return;
            check(!payload.empty() && payload.size() <= Platform::HelperWire::maxFrameLength);
            decodeEverything(payload);
            ++frames;
        }
    };
    drain();
    decoder.append(bytes.substr(split));
    drain();

    // The input as one payload too, so the decoders see it without a frame header.
    decodeEverything(bytes);
    if (auto frame = Platform::HelperWire::encodeFrame(bytes)) {
        Platform::HelperWire::FrameDecoder single;
        single.append(*frame);
        check(single.next(payload) == Platform::HelperWire::FrameDecoder::Status::frame && payload == bytes);
    }
    return 0;
}
