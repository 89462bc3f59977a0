// Device locks: the calls as the unit received them, and a lock held by one
// link against another.
#include <gtest/gtest.h>

#include "linked_unit.hpp"

namespace {

using testlink::Bytes;
using testlink::LinkedUnit;

TEST(DeviceLock, CallsCarryTheClientsArguments) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  ASSERT_EQ(device_lock(u.lid(), LANRPC_FLAG_WAITLOCK, 2500), 0);
  auto record = u.last("core");
  EXPECT_EQ(record.word(0), 0x80000034u);
  EXPECT_EQ(record.procedure(), 18u);
  EXPECT_EQ(testlink::argumentsOf(record), Bytes().words({static_cast<uint32_t>(u.lid()), 1, 2500}).bytes());

  ASSERT_EQ(device_unlock(u.lid()), 0);
  record = u.last("core");
  EXPECT_EQ(record.word(0), 0x8000002Cu);
  EXPECT_EQ(record.procedure(), 19u);
  EXPECT_EQ(testlink::argumentsOf(record), Bytes().word(static_cast<uint32_t>(u.lid())).bytes());
}

TEST(DeviceLock, ALockKeepsOtherLinksOutUntilReleased) {
  LinkedUnit u;
  ASSERT_TRUE(u.ready());
  int32_t other = 0;
  ASSERT_EQ(create_link("127.0.0.1", 0, 0, 0, &other), 0);

  ASSERT_EQ(device_lock(u.lid(), 0, 0), 0);
  EXPECT_EQ(device_lock(other, LANRPC_FLAG_WAITLOCK, 100), 11);  // locked by another link
  EXPECT_EQ(device_unlock(other), 12);                            // holds no lock
  EXPECT_EQ(device_unlock(u.lid()), 0);
  EXPECT_EQ(device_lock(other, 0, 0), 0);

  // Destroying the holder frees the device.
  ASSERT_EQ(destroy_link(other), 0);
  EXPECT_EQ(device_lock(u.lid(), 0, 0), 0);
}

TEST(DeviceLock, NeedsTheGatewayConnection) {
  EXPECT_EQ(device_lock(1, 0, 0), -1);
  EXPECT_EQ(device_unlock(1), -1);
}

}  // namespace
