/*
 * Tests COM port mapping: a COMn entry under Ports in the settings gives its own device, and any
 * other port maps to /dev/ttyS with n - 1, so COM1 is ttyS0 and COM15 ttyS14.
 */
#include "platform/com_ports.h"
#include "tests/support/memory_settings.h"

#include <gtest/gtest.h>

namespace tavrinel {
namespace {

TEST(ComPorts, MappedPortsUseTheirDeviceOthersTheSerialDevice) {
    testing::MemorySettings settings;
    settings.write("Ports", "COM3", "/tmp/box-sim");
    EXPECT_EQ(DevicePathForCom(settings, 3), "/tmp/box-sim");
    EXPECT_EQ(DevicePathForCom(settings, 1), "/dev/ttyS0");
    EXPECT_EQ(DevicePathForCom(settings, 15), "/dev/ttyS14");
}

} // namespace
} // namespace tavrinel
