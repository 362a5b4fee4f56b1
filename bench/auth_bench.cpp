// Device identity, signed snapshots and the BLE relay port: what one identity answer, one
// ranking report's snapshot check and the relay's byte path cost.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "link/ble_port.h"
#include "rxq7auth/identity.h"
#include "rxq7auth/snapshot.h"
#include "rxq7auth/testkey.h"

namespace {

using namespace kvr;

const char* kSN = "0A1B2C3D4E5F607182";
const char* kNonce = "C0FFEE0011223344";

// The identity answer of a board with a real key: parse, certificate layout, point validation.
void BM_IdentityFromReply(benchmark::State& st) {
  testkey::KeyPair kp;
  Bytes sn;
  hexDecode(kSN, sn);
  std::string line = std::string("$ID,") + kSN + "," +
                     hexEncode(testkey::makeCert(sn, 1, kp.xy())) + ",1,FW-1.0\r\n";
  for (auto _ : st) {
    auto id = identityFromReply(line);
    benchmark::DoNotOptimize(id);
  }
}
BENCHMARK(BM_IdentityFromReply);

// A "$SCNT," line as a report carries it: parse, 54-byte message, SHA-256, ECDSA verify.
void BM_SnapshotParseAndVerify(benchmark::State& st) {
  testkey::KeyPair kp;
  auto key = P256Key::FromXY(kp.xy()).value;
  Snapshot s;
  s.Values = {0x2a, 1000, 800, 3, 5, 2, 7};
  s.Status = 1;
  Bytes sig = kp.sign(sha256(snapshotMessage(s, kSN, kNonce).value));
  std::string line = "$SCNT,2A,1000,800,3,5,2,7,1," + hexEncode(sig, true);
  for (auto _ : st) {
    auto p = parseSnapshot(line);
    bool ok = p.ok() && verifySnapshot(p.value, key, kSN, kNonce);
    if (!ok) st.SkipWithError("snapshot did not verify");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_SnapshotParseAndVerify);

// The relay's byte path: one exchange with a counter line, then the read loop's read of it.
void BM_RelayExchangeAndRead(benchmark::State& st) {
  BlePort port([] { return int64_t(0); });
  const std::string line = "$CNT,123,4567,3210,12,34,0,0,0,5,0\r\n";
  char buf[512];
  for (auto _ : st) {
    auto x = port.Exchange(line);
    auto r = port.Read(buf, sizeof buf);
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(r);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(line.size()));
}
BENCHMARK(BM_RelayExchangeAndRead);

}  // namespace

BENCHMARK_MAIN();
