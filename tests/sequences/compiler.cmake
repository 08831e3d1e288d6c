korvel_add_gtest(test_sequences ${DIR}/test_seqcompile.cpp ${DIR}/test_seqfiles.cpp ${DIR}/test_conversion.cpp
  ${DIR}/test_seqdiff.cpp)
