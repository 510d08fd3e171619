#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/data/allele_db.h"

namespace {

// Over several blocks, with slots freed and taken again in between, no two live objects share
// memory and every one keeps what was written into it.
TEST(SlotPool, LiveObjectsNeverOverlapAcrossBlocksAndReuse) {
  std::vector<std::unique_ptr<TAllele>> live;
  for (int i = 0; i < 60000; ++i) live.push_back(std::make_unique<TAllele>("allele number " + std::to_string(i), 1.0f, i));
  for (std::size_t i = 0; i < live.size(); i += 2) live[i].reset();
  for (std::size_t i = 0; i < live.size(); i += 2) live[i] = std::make_unique<TAllele>("again " + std::to_string(i), 2.0f, -1);
  std::set<const TAllele*> addresses;
  for (std::size_t i = 0; i < live.size(); ++i) {
    const TAllele& a = *live[i];
    EXPECT_TRUE(addresses.insert(&a).second);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(&a) % alignof(TAllele), 0u);
    if (i % 2 == 0) {
      ASSERT_EQ(a.name, "again " + std::to_string(i));
    } else {
      ASSERT_EQ(a.name, "allele number " + std::to_string(i));
      ASSERT_EQ(a.locus, static_cast<int>(i));
    }
  }
}

}  // namespace
