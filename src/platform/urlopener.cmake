# The desktop's URL opener on Qt (the seam itself is the header UrlOpener.h).
target_sources(korvel_gui PRIVATE
  ${DIR}/QtUrlOpener.cpp
)
