// The base data pages' decisions without a window: the trees, the category form's checks and
// the cache after a deletion.
#include "library/catalogue/basedatalogic.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Keeps the order given, since the tests depend on it, and names each record 名 plus its code,
// which the form tests use as the taken names.
RecordList<BookClsRec> Categories(std::initializer_list<std::pair<const char*, const char*>> codeAndParent)
{
    RecordList<BookClsRec> list;
    for (const auto& [code, parent] : codeAndParent) {
        auto c = std::make_unique<BookClsRec>();
        c->bkCls_strId = QString::fromUtf8(code);
        c->bkCls_strPId = QString::fromUtf8(parent);
        c->bkCls_strName = QStringLiteral("名") + c->bkCls_strId;
        list.push_back(std::move(c));
    }
    return list;
}

// "code>parentCode" per placed record, in placing order; "^" for the top level.
std::string Shown(const RecordList<BookClsRec>& list)
{
    std::string out;
    const auto placed = PlaceCategories(list);
    for (const TreePlacement& p : placed) {
        // A placement's parent is a position among the placements, not in the list, so it takes
        // two steps: placed[parent] first, then its index into the list.
        const QString parent =
            p.parent < 0 ? QStringLiteral("^") : list[placed[static_cast<std::size_t>(p.parent)].index]->bkCls_strId;
        out += list[p.index]->bkCls_strId.toStdString() + ">" + parent.toStdString() + " ";
    }
    return out;
}

TEST(BaseDataTree, EveryCategoryWhoseAncestorsAreListedIsShownWhateverTheOrder)
{
    // The expected text also fixes the order: records are placed in list order once their parent
    // is placed, and the others wait. In the third case "-" and C go first, X is passed over
    // because B2 is not there yet, B2 follows, and X comes last.
    struct Case {
        const char* name;
        RecordList<BookClsRec> list;
        const char* shown;
    } cases[] = {
        {"store order", Categories({{"-", ""}, {"A", "-"}, {"B", "-"}, {"A1", "A"}}), "->^ A>- B>- A1>A "},
        {"\"0\" is the top level too", Categories({{"-", ""}, {"Z", "0"}}), "->^ Z>^ "},
        // Sorted by parent code, "X" (parent "B2") comes before "B2" (parent "C").
        {"child before its parent", Categories({{"-", ""}, {"C", "-"}, {"X", "B2"}, {"B2", "C"}}),
         "->^ C>- B2>C X>B2 "},
        {"orphans and their children stay out", Categories({{"-", ""}, {"Q", "gone"}, {"Q1", "Q"}}), "->^ "},
        {"a loop of parents stays out", Categories({{"-", ""}, {"L1", "L2"}, {"L2", "L1"}}), "->^ "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Shown(c.list), c.shown) << c.name;
}

TEST(BaseDataTree, ShelvesHangUnderTheirParentNumber)
{
    RecordList<ShelfRec> list;
    // 5 comes before its parent 4 and has to wait, so it is placed last. 9 names a parent that is
    // not listed and is left out; a parent of 0 means the top level.
    for (const auto& [id, parent] : {std::pair{5, 4}, {1, 0}, {4, 0}, {2, 1}, {9, 77}}) {
        auto s = std::make_unique<ShelfRec>();
        s->uId = id;
        s->uPId = parent;
        list.push_back(std::move(s));
    }
    std::string out;
    const auto placed = PlaceShelves(list);
    for (const TreePlacement& p : placed)
        out += std::to_string(list[p.index]->uId) + ">" +
               (p.parent < 0 ? std::string("^") : std::to_string(list[placed[p.parent].index]->uId)) + " ";
    EXPECT_EQ(out, "1>^ 4>^ 2>1 5>4 ");
}

TEST(BaseDataTree, TopLevelCategoriesShowTheirNameAloneOthersCodeAndName)
{
    BookClsRec c;
    c.bkCls_strId = "I";
    c.bkCls_strName = QStringLiteral("文学");
    for (const char* top : {"", "0"}) {
        c.bkCls_strPId = QString::fromUtf8(top);
        EXPECT_EQ(CategoryItemText(c), QStringLiteral("文学"));
    }
    // "-" is the code of a listed category, not a mark for the top level, so a child of it shows
    // its code as well.
    c.bkCls_strPId = "-";
    EXPECT_EQ(CategoryItemText(c), QStringLiteral("I-文学"));
}

TEST(CategoryForm, MessagesComeInOrderOneALine)
{
    auto list = Categories({{"-", ""}, {"I", "-"}, {"K", "-"}});
    // Points into a record the list owns, so it is good only while the list keeps that record.
    BookClsRec* literature = list[1].get(); // 名I
    struct Case {
        const char* name;
        const BookClsRec* self;
        bool isNew;
        const char* code;
        const char* typed;
        // The code's message comes before the name's, joined by a line break, and each names the
        // record already there. When modifying, the code is not checked for being taken, and the
        // record itself is left out of the name check, so saving it unchanged gives no error.
        QString errors;
    } cases[] = {
        {"nothing typed", nullptr, true, "", "", QStringLiteral("id不能为空\r\n分类名称必须填")},
        {"code and name taken", nullptr, true, "I", "名K",
         QStringLiteral("分类ID已经存在(名I)\r\n分类已经存在(名K)")},
        {"a name taken once trimmed", nullptr, true, "N", " 名K ", QStringLiteral("分类已经存在(名K)")},
        {"a new one", nullptr, true, "N", "新", QString()},
        {"modified under its own name", literature, false, "I", "名I", QString()},
        {"modified to another's name", literature, false, "I", "名K", QStringLiteral("分类已经存在(名K)")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CategoryFormErrors(list, c.self, c.isNew, QString::fromUtf8(c.code), QString::fromUtf8(c.typed)),
                  c.errors)
            << c.name;
}

TEST(BaseDataCache, ADeletedCategoryOrShelfHandsItsChildrenToItsParent)
{
    auto categories = Categories({{"-", ""}, {"A", "-"}, {"A1", "A"}, {"A11", "A1"}, {"B", "-"}});
    // The last argument is the parent of the deleted category: A1 moves up to "-", while A11 stays
    // under A1 because only direct children are changed.
    DropDeletedCategory(categories, "A", "-");
    EXPECT_EQ(Shown(categories), "->^ A1>- A11>A1 B>- ");

    RecordList<ShelfRec> shelves;
    for (const auto& [id, parent] : {std::pair{1, 0}, {2, 1}, {3, 2}, {4, 2}, {5, 0}}) {
        auto s = std::make_unique<ShelfRec>();
        s->uId = id;
        s->uPId = parent;
        shelves.push_back(std::move(s));
    }
    // No parent is passed here; it comes from the deleted shelf's own record. Shelf 2 hangs under
    // 1, so 3 and 4 move to 1, and the order of the rest is kept.
    DropDeletedShelf(shelves, 2);
    // Stops the test when wrong, as the checks below index into the list.
    ASSERT_EQ(shelves.size(), 4u);
    EXPECT_EQ(shelves[1]->uId, 3);
    EXPECT_EQ(shelves[1]->uPId, 1);
    EXPECT_EQ(shelves[2]->uPId, 1);
    KeepRootShelfOnly(shelves);
    ASSERT_EQ(shelves.size(), 1u);
    EXPECT_EQ(shelves[0]->uId, kRootShelfId);
}

} // namespace
