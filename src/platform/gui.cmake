# Qt implementations of the platform seams.
target_sources(korvel_gui PRIVATE
  ${DIR}/QtDialogs.cpp
  ${DIR}/WidgetForm.cpp
  ${DIR}/QtBusy.cpp
  ${DIR}/QtTranslations.cpp
)
