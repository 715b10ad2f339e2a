#pragma once
// Membership cards: the statements of one area over a connection of the core store.
// Built on the spot for the call: CCardStore(store).Method(...).

#include "data/records/recordstore.h"

#include <QString>

#include <map>
#include <memory>
#include <string>
#include <vector>

class CDBRemote;

class CCardStore {
public:
    explicit CCardStore(CDBRemote& db) : m_db(db) {}

    // Moves rec.strNewExpDate into the expiry and writes the renewal; a failure puts the old expiry back.
    // A card cancelled (or gone) meanwhile is refused (1) and nothing is written.
    [[nodiscard]] int RenewCard(struct MemberCardRec& rec);
    // Cancels the card (status 9, the editor from rec) and writes nothing else of rec: what another
    // desk changed meanwhile stays.
    [[nodiscard]] int CloseCard(const struct MemberCardRec& rec);
    // The card as the server holds it, locked until the transaction ends; 1 with the text that
    // another desk changed it when it is gone.
    [[nodiscard]] int LockCard(int branchId, int cardId, struct MemberCardRec& out);
    // LockCard of the card read, and 1 with the same text when its status is no longer readStatus,
    // the one the page decided from (expired reads as normal), or its type is no longer read's:
    // out then holds the locked card.
    [[nodiscard]] int LockCardAsRead(const struct MemberCardRec& read, int readStatus, struct MemberCardRec& out);
    // Card ids are a serial per branch. The id, the server's expiry (rec.uValidMonths after today),
    // the add time and an empty number ("HY%05d" of the id) go into rec, only once it is written.
    // A validity the server's calendar cannot hold is refused (1) and nothing is written.
    [[nodiscard]] int AddCard(struct MemberCardRec& rec);
    // Neither the issue data, nor the credited staff, nor the renewal day.
    [[nodiscard]] int UpdateCard(const struct MemberCardRec& rec);
    // A page's edit of a card: only the columns edited changed against read (the card as the page
    // read it), and only while the server still holds read's values of them; 1 with the text that
    // another desk changed the card when it no longer does.
    [[nodiscard]] int UpdateCardChanges(const struct MemberCardRec& read, const struct MemberCardRec& edited);
    // The branch's cards other than exceptId carrying that number, whatever their status; 0 / 1.
    [[nodiscard]] int CountCardsWithNumber(int branchId, const QString& cardNo, int exceptId, int& count);
    // For the import of the older database.
    [[nodiscard]] int ReplaceCard(const struct MemberCardRec& rec);
    // Card id 0 is refused: emptying a branch is DeleteAllCardsOfBranch.
    [[nodiscard]] int DeleteCard(int branchId, int cardId);
    [[nodiscard]] int DeleteAllCardsOfBranch(int branchId);
    // The branch's cards of status below 9, joined with their type and member.
    [[nodiscard]] int LoadActiveCards(RecordMap<MemberCardRec>& cards, int branchId);
    // A later row with an id already in the map takes its place.
    [[nodiscard]] int LoadCardsBySql(RecordMap<MemberCardRec>& cards, const std::string& sql);
    [[nodiscard]] int ListCardsBySql(std::vector<std::unique_ptr<struct MemberCardRec>>& cards, const std::string& sql);

private:
    CDBRemote& m_db;
};
