# Entity files (core).
target_sources(korvel_core PRIVATE
  ${DIR}/Parampod.cpp
  ${DIR}/EntityList.cpp
)
