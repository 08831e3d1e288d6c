/*
 * Supplies the sysfs port source, installing the adapter identity lookup first.
 */
#include "ports/DeviceSourceSysfs.h"

namespace korvel {

std::unique_ptr<DeviceSource> makePlatformDeviceSource()
{
    InstallSysfsIdentityResolver("/sys");
    return std::make_unique<DeviceSourceSysfs>("/sys");
}

} // namespace korvel
