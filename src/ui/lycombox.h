#pragma once
// The flat, owner-drawn combo of the login window: free-text edit field plus the list of
// remembered logins, each item with a delete icon at its right end while hovered.

#include <QComboBox>
#include <QFont>
#include <QRect>
#include <QString>

class QFrame;

class CLYComBox : public QComboBox {
    Q_OBJECT

public:
    static constexpr int kDeleteAreaWidth = 18;  // right end of an item that asks for deletion
    static constexpr int kButtonWidth = 18;      // drop-down button at the right of the face
    static constexpr int kDefaultItemHeight = 30;
    static constexpr int kItemWidth = 200;

    explicit CLYComBox(QWidget* parent = nullptr);

    // Face and size (tenths of a point: 90 = 9 pt) of the edit field and the list.
    void SetFontFace(const QString& face, int sizeTenths);
    QFont EditFont() const { return m_editFont; }
    QFont ListFont() const { return m_listFont; }

    void SetItemHeight(int height);
    int ItemHeight() const { return m_itemHeight; }

    // On: no delete icon and no UM_COMBO_DELETE_ITEM at all.
    void SetNoDeleteIcon(bool on);
    bool NoDeleteIcon() const { return m_bNoDeleteIcon; }

    // On: typing completes the text from the first item starting with it.
    void SetAutoComplete(bool on) { m_bAutoComplete = on; }
    bool AutoComplete() const { return m_bAutoComplete; }

    // The list row highlighted in the open list (under the mouse, or reached by keys);
    // -1 when none. PointerOverItem: the mouse is over that row (its delete icon shows).
    int HoverIndex() const { return m_hoverIndex; }
    bool PointerOverItem() const { return m_pointerOverItem; }
    bool IsDropped() const { return m_bDropped; }
    // The face border is drawn hot: mouse over the combo or focus, and no button held.
    bool BorderHot() const;

    // The right end of an item that asks for its deletion, and the icon drawn in it.
    static QRect DeleteArea(const QRect& itemRect);
    static QRect DeleteIconRect(const QRect& itemRect);

    void showPopup() override;

signals:
    // The user clicked the delete icon of item `index`; the selection is unchanged. The
    // owner asks and removes the item itself. UM_COMBO_DELETE_ITEM is posted as well.
    void deleteItemRequested(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QRect EditRect() const;
    QRect ButtonRect() const;
    void PlaceEdit();
    void ApplyListLook();
    void SetHover(int row, bool pointerOver);
    void RepaintRow(int row);
    bool FilterViewport(QEvent* event);
    void OnDropDown();
    void OnCloseUp();
    void OnEditTextEdited(const QString& text);
    // UM_COMBO_DELETE_ITEM to the parent: wParam the row, lParam 1 for a delete request and
    // 0 for a plain choice; the payload is the item's data (QVariant).
    void PostToOwner(int row, bool deleteRequest);

    QFont m_editFont;
    QFont m_listFont;
    int m_itemHeight = kDefaultItemHeight;
    bool m_bNoDeleteIcon = false;
    bool m_bAutoComplete = false;
    bool m_bDeleting = false;
    bool m_bDropped = false;
    bool m_bFocused = false;
    bool m_bPressed = false;
    bool m_mouseOver = false;
    bool m_buttonHot = false;
    int m_hoverIndex = -1;
    bool m_pointerOverItem = false;
    int m_deletePressRow = -1;
    QString m_textBeforeDrop;
    QFrame* m_container = nullptr;  // the list's popup frame, owned by QComboBox
};
