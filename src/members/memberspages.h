#pragma once
// The members module's pages behind their navigation commands.

void RegisterMembersPages();
