korvel_add_gtest(test_usbclass ${DIR}/test_usbclass.cpp)
korvel_add_gtest(test_sysfs_source ${DIR}/test_sysfs_source.cpp)
