/*
 * Holds the fixed table of the main window's own command codes and searches it row by row.
 */
#include "app/dispatcher.h"

namespace {

constexpr CommandRow kCommands[] = {
    {910, CommandAction::Close},      {911, CommandAction::About},         {940, CommandAction::ToggleTree},
    {950, CommandAction::Lock},       {1430, CommandAction::SwitchBranch},
};

} // namespace

// The table is static, so the span and row pointers stay valid.
std::span<const CommandRow> CommandTable() { return kCommands; }

const CommandRow* FindCommandRow(int code)
{
    for (const CommandRow& row : kCommands)
        if (row.code == code)
            return &row;
    return nullptr;
}
