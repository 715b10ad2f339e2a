#pragma once
// The administration's pages and dialogs behind their navigation commands.

void RegisterAdminPages();
