#pragma once
// The members module's pages and dialogs behind their navigation commands.

void RegisterMembersPages();
