# Command editor, sequence source editor and file sender: their logic (core)
# and the pieces their windows share (gui).
target_sources(korvel_core PRIVATE
  ${DIR}/CommandFiles.cpp
  ${DIR}/CommandEditor.cpp
  ${DIR}/SourceEditor.cpp
  ${DIR}/FileSender.cpp
)
target_sources(korvel_gui PRIVATE
  ${DIR}/EditorWidgets.cpp
)
