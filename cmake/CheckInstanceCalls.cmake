# Fails when a shell file calls TmodDataConnection::Instance() or TmodGeneral::Instance() more
# often than the list below allows: a window's logic reaches the project through the narrow store
# it needs, and the command module through what it is handed. The list names every file that
# still calls them, how often, and why; a file not in the list may call neither. When a unit is
# reworked its ceiling goes down (or its line goes), never up.
#   cmake -DFXN_SOURCE_DIR=<tree> -P CheckInstanceCalls.cmake
cmake_minimum_required(VERSION 3.25)

# <file>|<TmodDataConnection::Instance() calls>|<TmodGeneral::Instance() calls>|<why they stay>
set(allowed
  "shell/main/m_Cli_General.cpp|21|1|the command module itself: the project lifecycle runs on the connection"
  "shell/main/w_Cli_Main.cpp|14|21|the main window, which makes the panels and frames and hands them what they use"
  "shell/main/u_Cli_ServerConnectionLogic.cpp|2|2|the remote server session over the connection and the module's connect commands"
  "shell/main/fr_Cli_Base.cpp|1|0|the frame base's project-open check, until frames take a project interface"
  "shell/main/fr_Cli_Welcome.cpp|0|5|until the command module reaches its users as an interface"
  "shell/main/u_Cli_RibbonMenus.cpp|2|0|the menus' data sources, until they take the project through a store"
  "shell/main/w_Cli_NewProject.cpp|0|1|until the command module reaches its users as an interface"
  "shell/editor/fr_Cli_TopicEditor.cpp|0|7|the command module (its commands, their states, the style templates), until it reaches its users as an interface"
  "shell/editor/u_Cli_EditorPopupCommands.cpp|0|2|until the topic editor and tree frames get their logic classes"
  "shell/editor/u_Cli_RibbonEditing.cpp|2|9|until the topic editor and tree frames get their logic classes"
  "shell/editor/u_Cli_TopicEditorDrops.cpp|0|1|until the topic editor and tree frames get their logic classes"
  "shell/editor/w_Cli_EditorPopup.cpp|0|6|until the topic editor and tree frames get their logic classes"
  "shell/tree/m_Cli_TreeCommands.cpp|19|0|until the topic editor and tree frames get their logic classes"
  "shell/tree/u_Cli_RibbonTopicMenus.cpp|2|0|until the topic editor and tree frames get their logic classes"
  "shell/tree/u_Cli_TreePanels.cpp|1|2|the one place the topic and keyword panels take the running connection (their stores are made over it); the commands joined, the command states refreshed before a context menu, until the command module reaches its users as an interface"
  "shell/library/fr_Cli_Library.cpp|0|2|the panel's commands run and the dropped files' import posted through the command module, until it reaches its users as an interface"
  "shell/library/m_Cli_LibraryCommands.cpp|1|5|the one place the library takes the running connection (the panel is bound to it, the other units use the panel's); the command module, until it reaches its users as an interface"
  "shell/library/Fxn.Cli.Forms.LibItems.Select.cpp|1|0|until the item picker takes a store"
  "shell/analyzer/w_Cli_Analyzer.cpp|2|2|until the command module reaches its users as an interface"
  "shell/analyzer/w_Cli_AnalyzerPreview.cpp|0|1|until the command module reaches its users as an interface"
  "shell/analyzer/w_Cli_Import.cpp|0|1|until the command module reaches its users as an interface"
  "shell/generation/w_Cli_Generator.cpp|0|1|until the command module reaches its users as an interface"
  "shell/options/w_Cli_Configuration.cpp|0|3|until the command module reaches its users as an interface"
  "shell/options/w_Cli_InstallDictionaries.cpp|0|1|until the command module reaches its users as an interface"
  "shell/templates/u_Cli_TemplateToolCommands.cpp|0|1|until the command module reaches its users as an interface"
  "shell/templates/w_Cli_EditTemplatePages.cpp|0|1|until the command module reaches its users as an interface"
  "shell/templates/w_Cli_ScriptEditor.cpp|0|2|until the command module reaches its users as an interface"
  "shell/templates/w_Cli_SyntaxHighlighterEdit.cpp|0|1|until the command module reaches its users as an interface"
)

set(faults "")
file(GLOB_RECURSE files RELATIVE ${FXN_SOURCE_DIR} ${FXN_SOURCE_DIR}/shell/*.h ${FXN_SOURCE_DIR}/shell/*.cpp)
foreach(file ${files})
  file(READ ${FXN_SOURCE_DIR}/${file} text)
  foreach(kind DataConnection General)
    string(REGEX MATCHALL "Tmod${kind}::Instance[ \t]*\\(" calls "${text}")
    list(LENGTH calls n_${kind})
  endforeach()
  if(n_DataConnection EQUAL 0 AND n_General EQUAL 0)
    continue()
  endif()
  set(max_DataConnection 0)
  set(max_General 0)
  foreach(entry ${allowed})
    string(REPLACE "|" ";" fields "${entry}")
    list(GET fields 0 name)
    if(name STREQUAL file)
      list(GET fields 1 max_DataConnection)
      list(GET fields 2 max_General)
    endif()
  endforeach()
  foreach(kind DataConnection General)
    if(n_${kind} GREATER max_${kind})
      string(APPEND faults "  ${file}: ${n_${kind}} calls of Tmod${kind}::Instance(), ${max_${kind}} allowed\n")
    endif()
  endforeach()
endforeach()

if(faults)
  message(FATAL_ERROR "Shell files reach the data connection or the command module directly "
                      "(pass the store or the module in; see shell/README.md):\n${faults}")
endif()
