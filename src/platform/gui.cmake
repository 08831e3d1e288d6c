# Qt implementations of the platform seams.
target_sources(korvel_gui PRIVATE
  ${DIR}/QtDialogs.cpp
)
