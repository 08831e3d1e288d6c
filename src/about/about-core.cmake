# Version text, computer number and the About window's links (Qt-free).
target_sources(korvel_core PRIVATE
  ${DIR}/Versioninformation.cpp
  ${DIR}/Systeminfo.cpp
  ${DIR}/AboutLinks.cpp
)
