# Windows of this folder (created at program start), and the logo they show.
target_sources(korvel_gui PRIVATE
  ${DIR}/Licencja.cpp
)
qt_add_resources(korvel_gui about_logo PREFIX "/about" BASE ${DIR} FILES ${DIR}/logo.png)
