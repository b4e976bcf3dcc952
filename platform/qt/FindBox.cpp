/*
 * Turns typed text into a selected row of the list. Each edit searches afresh by findFirst, while
 * findNext and findPrevious start from the selected row, and both routes end in go(), which sets
 * the status label and moves the selection. The box keeps no match position of its own: the row is
 * read back from the list each time, so a click between two searches changes where the next one
 * starts. A position in names() is used as the row number in the model, so the two must stay in
 * step.
 */
#include "platform/qt/FindBox.h"

#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <string>

#include "platform/qt/GameListView.h"
#include "platform/qt/NameListModel.h"
#include "text/NameFind.h"

namespace platform::qt {

namespace {

const QString kNotFound = QStringLiteral("見つかりません");

}  // namespace

FindBox::FindBox(GameListView* list, const NameListModel* model)
    : QFrame(list),
      m_list(list),
      m_model(model),
      m_edit(new QLineEdit(this)),
      m_status(new QLabel(kNotFound, this)) {
    setObjectName(QStringLiteral("FindBox"));
    m_edit->setObjectName(QStringLiteral("FindText"));
    m_status->setObjectName(QStringLiteral("FindStatus"));
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setAutoFillBackground(true);
    m_edit->setAccessibleName(QStringLiteral("ゲームを探す"));
    m_edit->setPlaceholderText(QStringLiteral("ゲームを探す"));
    m_edit->installEventFilter(this);
    // Hidden explicitly, so that showing the box later does not show the label with it.
    m_status->hide();
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(2);
    row->addWidget(m_edit, 1);
    row->addWidget(m_status);
    connect(m_edit, &QLineEdit::textChanged, this, &FindBox::textChanged);
    hide();
    list->setBottomBox(this);
}

void FindBox::open() {
    show();
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

void FindBox::closeBox() {
    // Focus moves first: hiding a box that still has it would leave Qt to pick the next widget.
    m_list->setFocus(Qt::OtherFocusReason);
    hide();
}

std::size_t FindBox::selectedRow() const {
    const QItemSelectionModel* selection = m_list->selectionModel();
    const QModelIndex current = m_list->currentIndex();
    // A row can be current without being selected, and then it does not count as a starting point.
    // With 5 names the answer is 5, one past the last row.
    if (!selection || !current.isValid() || !selection->isSelected(current)) {
        return m_model->names().size();
    }
    return static_cast<std::size_t>(current.row());
}

void FindBox::textChanged() {
    const std::string typed = m_edit->text().toStdString();
    if (typed.empty()) {
        say(true);  // nothing to find: the row stays, and nothing is said
        return;
    }
    go(text::findFirst(m_model->names(), typed));
}

void FindBox::say(bool found) {
    m_status->setVisible(!found);
    m_edit->setAccessibleDescription(found ? QString() : kNotFound);
}

void FindBox::findNext() {
    const std::string typed = m_edit->text().toStdString();
    if (!typed.empty()) go(text::findNext(m_model->names(), typed, selectedRow()));
}

void FindBox::findPrevious() {
    const std::string typed = m_edit->text().toStdString();
    if (!typed.empty()) go(text::findPrevious(m_model->names(), typed, selectedRow()));
}

void FindBox::go(std::optional<std::size_t> row) {
    say(row.has_value());
    if (!row || *row >= m_model->names().size()) return;
    const QModelIndex index = m_model->index(static_cast<int>(*row), 0);
    QItemSelectionModel* selection = m_list->selectionModel();
    if (!selection) return;
    // Setting the same row again is skipped, but a current row that is not selected still has to
    // be selected. The scroll below runs either way, as the row may have been scrolled out of
    // view.
    if (selection->currentIndex() != index || !selection->isSelected(index)) {
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    }
    m_list->scrollTo(index);
}

void FindBox::keyPressEvent(QKeyEvent* event) {
    // What the text box leaves: Esc closes, Enter goes on, and no key goes on
    // to the list (Enter there would launch).
    const int key = event->key();
    if (key == Qt::Key_Escape) {
        closeBox();
    } else if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        findNext();
    }
    event->accept();
}

bool FindBox::eventFilter(QObject* watched, QEvent* event) {
    // F2 and Delete in the text box are its own keys, never a shortcut of the window's.
    if (watched == m_edit && event->type() == QEvent::ShortcutOverride) {
        // Accepting the override makes Qt deliver the key as a plain key press instead of trying
        // shortcuts. The event is not filtered out, so the text box still sees it.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_F2 || key == Qt::Key_Delete) event->accept();
    }
    return QFrame::eventFilter(watched, event);
}

}  // namespace platform::qt
