// Speed of the two paths every message takes: encode plus decode of a typical service
// answer, and one delivery through a queue endpoint by the pump.
#include "base/ErrorList.h"
#include "message/Buffer.h"
#include "message/Channel.h"
#include "message/Messages.h"
#include "message/Process.h"
#include "message/QueueBus.h"
#include "message/pump.h"

#include <benchmark/benchmark.h>

namespace {

// Each pass rewinds the one buffer and fills it again. An encoded Aoffer with this nickname takes
// 6 header bytes, 4 for the number, 2 for the length and 8 for the text, 20 in all, so without the
// rewind the 2098 bytes would be full after 104 passes and the loop would time error reports
// instead.
void EncodeDecodeAoffer(benchmark::State& state) {
    ErrorList errors;
    Buffer buffer(2098, &errors);
    Aoffer offer(123456, "Nickname");
    offer.setOrigin(3);
    for (auto _ : state) {
        buffer.rewind();
        encodeHeader(offer, buffer);
        encodeBody(buffer, offer);
        Message* back = decodeHeader(buffer, &errors);
        decodeBody(buffer, *back);
        benchmark::DoNotOptimize(back);
        // decodeHeader hands over a heap object that the caller frees, so the measured time
        // includes one allocation and one release per message.
        delete back;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EncodeDecodeAoffer);

void EncodeDecodeV2A(benchmark::State& state) {
    ErrorList errors;
    Buffer buffer(2098, &errors);
    Block packet;
    (void)packet.resize(64);
    for (int i = 0; i < 64; ++i) packet.data()[i] = uint8_t(i);
    V2A reply(packet, 64);
    for (auto _ : state) {
        buffer.rewind();
        encodeHeader(reply, buffer);
        encodeBody(buffer, reply);
        Message* back = decodeHeader(buffer, &errors);
        decodeBody(buffer, *back);
        benchmark::DoNotOptimize(back);
        delete back;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(EncodeDecodeV2A);

class Sink : public Process {
  public:
    void service(Message* message) override { benchmark::DoNotOptimize(message); }
};

void PumpThroughQueueBus(benchmark::State& state) {
    ErrorList errors;
    QueueBus bus("A", &errors);
    Sink sink;
    // Opening the channel makes the sink the newest opener on the bus. The offer has no target, so
    // that is what routes it to the sink.
    Channel channel(&bus, &sink);
    Aoffer offer(123456, "Nickname");
    for (auto _ : state) {
        // Sending and pumping in the same pass keeps the queue from growing with the iteration
        // count.
        channel.send(offer);
        pump(&bus);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(PumpThroughQueueBus);

} // namespace
