# The layers of the tree, lowest first; the folders of one entry share a rank. A file includes, and
# a library links, only its own rank or below; a lower layer reaches an upper one through an
# interface it declares and the upper layer registers. A subfolder takes the rank of its top folder,
# so a new folder inside a ranked one needs only its own CMakeLists.txt. The application run stands
# beside the program's entry, above everything it starts; the deliverables link everything.
set(FXN_LAYERS
  "platform"
  "core"
  "server data richtext pdf"
  "templates"
  "editor"
  "generators"
  "import analyzer"
  "shell"
  "app"
  "deliverables")

# fxn_layer_rank(<out> <top folder>): the rank of a top folder, or -1 for a folder outside the
# layers (tests, bench, tools, ...).
function(fxn_layer_rank out folder)
  set(rank 0)
  foreach(layer ${FXN_LAYERS})
    string(REPLACE " " ";" members "${layer}")
    if(folder IN_LIST members)
      set(${out} ${rank} PARENT_SCOPE)
      return()
    endif()
    math(EXPR rank "${rank} + 1")
  endforeach()
  set(${out} -1 PARENT_SCOPE)
endfunction()
