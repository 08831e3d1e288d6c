# The goods database requests by printer model (Qt-free).
target_sources(korvel_core PRIVATE
  ${DIR}/GoodsSession.cpp
)
