korvel_add_qtest(test_serialports ${DIR}/test_serialports.cpp)
add_dependencies(test_serialports korvel-cli)
