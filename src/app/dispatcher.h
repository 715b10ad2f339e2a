#pragma once
// The main window's own commands: those that open no module page. Every page and dialog of
// the modules comes from the page registry (shell/pageregistry.h); a code found in neither
// does nothing.

#include <span>

enum class CommandAction {
    About,        // the About box
    Lock,         // the lock screen
    Close,        // close the main window, with its confirmation
    ToggleTree,   // show or hide the navigation tree
    SwitchBranch, // the branch selector's item, index in the argument
};

struct CommandRow {
    int code;
    CommandAction action;
};

std::span<const CommandRow> CommandTable();
// The row of a code, or null for the codes of the module pages and the idle ones.
const CommandRow* FindCommandRow(int code);
