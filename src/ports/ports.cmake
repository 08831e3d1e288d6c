target_sources(korvel_core PRIVATE ${DIR}/Usbclass.cpp ${DIR}/DeviceSourceSysfs.cpp)
