// A cheap proof of work for test processes that need long chains (the
// desktop benchmarks): with YELT_TEST_CHEAP_POW=1 in the environment, the
// CryptoNight and RandomX hashes become a double SHA-256 of the same input,
// so mining and checking a block costs microseconds. Chains made so are
// only valid for processes run the same way.
#ifndef YELT_TESTS_COMMON_CHEAP_POW_H
#define YELT_TESTS_COMMON_CHEAP_POW_H

// When the environment asks for it, keeps the cheap hashes installed
// through the node's start-up (which installs the real ones first thing):
// they are put back at every start-up progress text, before the block
// index is loaded or a peer is heard. Call before the node starts; true
// when the cheap hashes are in use.
bool UseCheapProofOfWorkIfAsked();

#endif
