/*
 * Keeps the page entries in one map keyed by command code and decides whether a rights rule admits
 * the logged-in user. Lookups hand out pointers into the map, which hold until that entry is
 * erased or the map is cleared.
 */
#include "shell/pageregistry.h"

#include "data/text/textutil.h"
#include "platform/msgbox.h"
#include "shell/loggedinuser.h"

#include <QString>
#include <QWidget>

#include <map>

namespace {

std::map<int, PageEntry>& TheRegistry()
{
    static std::map<int, PageEntry> registry;
    return registry;
}

bool HasBuilder(const PageEntry& entry) { return entry.kind == PageKind::Modal ? bool(entry.run) : bool(entry.create); }

} // namespace

void RegisterPage(PageEntry entry)
{
    auto& registry = TheRegistry();
    if (!HasBuilder(entry)) {
        // An earlier entry of this code goes too, so registering without a builder withdraws the
        // command.
        registry.erase(entry.code);
        return;
    }
    const int code = entry.code;
    registry[code] = std::move(entry);
}

const PageEntry* FindPage(int code)
{
    const auto& registry = TheRegistry();
    const auto it = registry.find(code);
    return it == registry.end() ? nullptr : &it->second;
}

std::vector<const PageEntry*> RegisteredPages()
{
    std::vector<const PageEntry*> entries;
    for (const auto& [code, entry] : TheRegistry())
        entries.push_back(&entry);
    return entries;
}

void ClearPageRegistry() { TheRegistry().clear(); }

int WindowCodeOf(const PageEntry& entry) { return entry.sharesWindowOf != 0 ? entry.sharesWindowOf : entry.code; }

bool RightRulePasses(const RightRule& rule, bool showMessage)
{
    switch (rule.kind) {
    case RightRule::None:
        return true;
    case RightRule::One:
        return HasRight(rule.first, showMessage);
    case RightRule::Both:
        // Stops at the first missing right, so a refusal shows one box, not two.
        return HasRight(rule.first, showMessage) && HasRight(rule.second, showMessage);
    case RightRule::Either:
        // Both tests are silent, since a missing first right is no refusal while the second may
        // still admit the user.
        if (HasRight(rule.first, false) || HasRight(rule.second, false))
            return true;
        if (showMessage)
            ShowMessageBox(QStringLiteral("没有权限"), QStringLiteral("提示"), MB_OK);
        return false;
    }
    return false;
}
