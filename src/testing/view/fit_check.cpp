/*
 * Walks the shown widgets of a dialog depth first and appends each finding to one vector. For
 * every child, Walk has CheckControl compare text with room, then compares the child's rectangle
 * with its parent, the dialog and its later siblings, and descends where HoldsControls allows.
 * Labels, buttons and group boxes are measured with TextSize, their room comes from the widget or
 * its QStyle, and CutText decides; headers are compared by width in CheckHeader. Geometry is read
 * as it stands, so the layout must have been applied before the call.
 */
#include "testing/view/fit_check.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSizeGrip>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTabWidget>
#include <QTableView>
#include <QTextDocument>
#include <QTreeView>
#include <algorithm>

namespace tvm::testing {
namespace {

// The class comes from the meta-object, so a subclass declared without Q_OBJECT is reported under
// its nearest base that has one.
QString Name(const QWidget& w) {
  const QString name = w.objectName().isEmpty() ? QStringLiteral("(без имени)") : w.objectName();
  return QStringLiteral("%1 (%2)").arg(name, QString::fromLatin1(w.metaObject()->className()));
}

QString Rect(const QRect& r) {
  return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The text as drawn: a mnemonic's '&' is not shown, "&&" shows one '&'.
QString Shown(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (qsizetype i = 0; i < text.size(); ++i) {
    // The '&' is dropped and the character after it copied unseen, so "&Open" gives "Open" and
    // "A&&B" gives "A&B". A '&' at the very end has nothing after it and is kept.
    if (text[i] == u'&' && i + 1 < text.size()) {
      ++i;
      out += text[i];
      continue;
    }
    out += text[i];
  }
  return out;
}

// The room the text needs in `fm`: the widest line and the height of all lines.
QSize TextSize(const QFontMetrics& fm, const QString& text) {
  const QStringList lines = text.split(u'\n');
  int width = 0;
  for (const QString& line : lines) {
    // The ink of the last letter may end before its advance (a positive right bearing).
    const int bearing = line.isEmpty() ? 0 : std::max(0, fm.rightBearing(line.back()));
    // An advance of 50 with a right bearing of 1 needs 49 pixels. A negative bearing counts as 0
    // and leaves the advance as it is.
    width = std::max(width, fm.horizontalAdvance(line) - bearing);
  }
  // The first line takes the font height and each further one a line spacing: with 16 and 18,
  // three lines need 16 + 2 * 18 = 52. split returns at least one element even for empty text, so
  // the height never falls below one line.
  const int height = fm.height() + (static_cast<int>(lines.size()) - 1) * fm.lineSpacing();
  return {width, height};
}

void Add(std::vector<FitProblem>& out, const QWidget& w, QString reason) {
  out.push_back({Name(w), std::move(reason)});
}

void CutText(std::vector<FitProblem>& out, const QWidget& w, const QString& text, QSize need,
             QSize room) {
  // Both dimensions must fit, and an exact fit is no problem.
  if (need.width() <= room.width() && need.height() <= room.height()) return;
  Add(out, w,
      QStringLiteral("текст «%1» виден не целиком: нужно %2x%3, есть %4x%5")
          .arg(text)
          .arg(need.width())
          .arg(need.height())
          .arg(room.width())
          .arg(room.height()));
}

void CheckLabel(std::vector<FitProblem>& out, const QLabel& label) {
  if (label.text().isEmpty()) return;  // a picture or nothing
  QString text = label.text();
  // With AutoText, QLabel itself decides by mightBeRichText, so the same test tells whether tags
  // are drawn or interpreted.
  const bool rich = label.textFormat() == Qt::RichText ||
                    (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text));
  if (rich) {
    QTextDocument doc;
    doc.setHtml(text);
    text = doc.toPlainText();
  } else if (label.buddy() != nullptr) {
    // QLabel treats '&' as a mnemonic only when it has a buddy; without one the character is drawn
    // and needs room.
    text = Shown(text);
  }
  QRect room = label.contentsRect();
  const int margin = label.margin();
  room.adjust(margin, margin, -margin, -margin);
  // An indent of -1 is the style's half 'x' width when the label has a frame; none otherwise.
  int indent = label.indent();
  if (indent < 0)
    indent = label.frameWidth() > 0 ? label.fontMetrics().horizontalAdvance(u'x') / 2 : 0;
  if (indent > 0) {
    const Qt::Alignment a = label.alignment();
    // The indent is taken only from the edges the text is aligned to. With a frame and an 'x' 7
    // pixels wide it is 7 / 2 = 3, so left-aligned text loses 3 pixels on the left and
    // horizontally centred text loses none.
    if (a & Qt::AlignLeft) room.adjust(indent, 0, 0, 0);
    if (a & Qt::AlignRight) room.adjust(0, 0, -indent, 0);
    if (a & Qt::AlignTop) room.adjust(0, indent, 0, 0);
    if (a & Qt::AlignBottom) room.adjust(0, 0, 0, -indent);
  }
  const QFontMetrics fm = label.fontMetrics();
  if (label.wordWrap()) {
    // Wrapped: every word must fit a line, and the lines the width gives must fit the height.
    int widest = 0;
    for (const QString& word :
         text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
      widest = std::max(widest, fm.horizontalAdvance(word));
    // The height of 100000 leaves the width as the only limit, so the result's height is what the
    // wrapped text takes. Word wrap does not break a long word, which is why the widest one is
    // compared separately.
    const QRect wrapped = fm.boundingRect(QRect(0, 0, room.width(), 100000),
                                          Qt::TextWordWrap | int(label.alignment()), text);
    CutText(out, label, text, {widest, wrapped.height()}, room.size());
    return;
  }
  CutText(out, label, text, TextSize(fm, text), room.size());
}

// The rectangle the style gives a button's text (and icon).
QRect ButtonContents(const QAbstractButton& b, const QString& text) {
  QStyleOptionButton opt;
  opt.initFrom(&b);
  opt.text = text;
  opt.icon = b.icon();
  opt.iconSize = b.iconSize();
  // Check boxes and radio buttons have elements of their own that leave out the indicator; any
  // other button is asked about as a push button.
  QStyle::SubElement element = QStyle::SE_PushButtonContents;
  if (qobject_cast<const QCheckBox*>(&b) != nullptr) element = QStyle::SE_CheckBoxContents;
  if (qobject_cast<const QRadioButton*>(&b) != nullptr) element = QStyle::SE_RadioButtonContents;
  if (const auto* push = qobject_cast<const QPushButton*>(&b)) {
    if (push->isDefault()) opt.features |= QStyleOptionButton::DefaultButton;
    if (push->isFlat()) opt.features |= QStyleOptionButton::Flat;
  }
  return b.style()->subElementRect(element, &opt, &b);
}

void CheckButton(std::vector<FitProblem>& out, const QAbstractButton& b) {
  if (b.text().isEmpty()) return;
  const QString text = Shown(b.text());
  const QRect room = ButtonContents(b, text);
  QSize need = TextSize(b.fontMetrics(), text);
  // An icon adds its width and a gap of 4, so a 16 pixel icon adds 20. Only the width grows; the
  // icon's height is not compared.
  if (!b.icon().isNull()) need.rwidth() += b.iconSize().width() + 4;
  // A push button's label is drawn centred in its contents with the style's margin on each side.
  if (qobject_cast<const QPushButton*>(&b) != nullptr)
    need.rwidth() += 2 * b.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, &b) / 2;
  CutText(out, b, text, need, room.size());
}

void CheckGroupBox(std::vector<FitProblem>& out, const QGroupBox& box) {
  if (box.title().isEmpty()) return;
  const QString text = Shown(box.title());
  // QGroupBox::initStyleOption is protected, so the option is filled here from public getters.
  // Alignment, the check box and the flat feature can all move the title's rectangle, and have to
  // match the box.
  QStyleOptionGroupBox opt;
  opt.initFrom(&box);
  opt.text = text;
  opt.lineWidth = 1;
  opt.midLineWidth = 0;
  opt.textAlignment = box.alignment();
  opt.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
  if (box.isCheckable()) opt.subControls |= QStyle::SC_GroupBoxCheckBox;
  if (box.isFlat()) opt.features |= QStyleOptionFrame::Flat;
  const QRect label =
      box.style()->subControlRect(QStyle::CC_GroupBox, &opt, QStyle::SC_GroupBoxLabel, &box);
  const QSize need = TextSize(box.fontMetrics(), text);
  // The title's rectangle follows the text; it is cut where it passes the box's own edges.
  const QRect shown = label.intersected(box.rect());
  // A title rectangle 120 wide starting at x = 9 in a box 100 wide leaves 91 pixels of room.
  CutText(out, box, text, need, QSize(std::min(label.width(), shown.width()), shown.height()));
}

// `view` only supplies the name in the report, since the header is an inner part of it.
void CheckHeader(std::vector<FitProblem>& out, const QHeaderView& header, const QWidget& view) {
  if (header.isHidden() || header.model() == nullptr) return;
  const int margin = header.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &header);
  const QFontMetrics fm = header.fontMetrics();
  // The index is logical, as headerData and sectionSize expect, so columns moved by the user keep
  // their own titles and sizes.
  for (int i = 0; i < header.count(); ++i) {
    // sectionSize is 0 for a hidden section, so without this skip every hidden section with a
    // title would be reported.
    if (header.isSectionHidden(i)) continue;
    const QString text =
        header.model()->headerData(i, header.orientation(), Qt::DisplayRole).toString();
    if (text.isEmpty()) continue;
    // A title 50 wide with a margin of 4 needs 58; in the section that shows the sort indicator, a
    // mark 12 wide and one more margin make it 74.
    int need = TextSize(fm, text).width() + 2 * margin;
    if (header.isSortIndicatorShown() && header.sortIndicatorSection() == i)
      need += header.style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, &header) + margin;
    const int size = header.sectionSize(i);
    if (need > size)
      out.push_back({Name(view) + QStringLiteral(", столбец %1").arg(i),
                     QStringLiteral("заголовок «%1» виден не целиком: нужно %2, есть %3")
                         .arg(text)
                         .arg(need)
                         .arg(size)});
  }
}

// Widgets whose children are controls of the dialog (not parts of a composite widget).
bool HoldsControls(const QWidget& w) {
  // QWidget and QFrame are matched exactly, because a cast would also accept everything derived
  // from them, such as labels and lists. The casts below do accept subclasses.
  const QMetaObject* m = w.metaObject();
  return m == &QWidget::staticMetaObject || m == &QFrame::staticMetaObject ||
         qobject_cast<const QGroupBox*>(&w) != nullptr ||
         qobject_cast<const QStackedWidget*>(&w) != nullptr ||
         qobject_cast<const QTabWidget*>(&w) != nullptr ||
         qobject_cast<const QSplitter*>(&w) != nullptr || w.isWindow();
}

std::vector<QWidget*> ShownChildren(const QWidget& parent) {
  std::vector<QWidget*> children;
  for (QObject* o : parent.children()) {
    auto* w = qobject_cast<QWidget*>(o);
    // isHidden is the widget's own flag, which also drops the pages of a stack that are not
    // current. Child windows are skipped because their geometry is not relative to the parent.
    if (w == nullptr || w->isWindow() || w->isHidden()) continue;
    if (w->width() <= 0 || w->height() <= 0) continue;
    children.push_back(w);
  }
  return children;
}

// These classes lie on separate branches of Qt's hierarchy, so at most one check applies to a
// widget. The casts accept subclasses, so a QTreeWidget is checked as a tree.
void CheckControl(std::vector<FitProblem>& out, const QWidget& w) {
  if (const auto* label = qobject_cast<const QLabel*>(&w)) CheckLabel(out, *label);
  if (const auto* button = qobject_cast<const QAbstractButton*>(&w)) CheckButton(out, *button);
  if (const auto* box = qobject_cast<const QGroupBox*>(&w)) CheckGroupBox(out, *box);
  if (const auto* tree = qobject_cast<const QTreeView*>(&w)) CheckHeader(out, *tree->header(), w);
  if (const auto* table = qobject_cast<const QTableView*>(&w)) {
    CheckHeader(out, *table->horizontalHeader(), w);
    CheckHeader(out, *table->verticalHeader(), w);
  }
}

void Walk(std::vector<FitProblem>& out, const QWidget& dialog, const QWidget& parent) {
  const std::vector<QWidget*> children = ShownChildren(parent);
  for (size_t i = 0; i < children.size(); ++i) {
    const QWidget& w = *children[i];
    CheckControl(out, w);
    // geometry() is in the parent's coordinates, as are the siblings' rectangles and
    // parent.rect(), so they compare directly.
    const QRect r = w.geometry();
    if (!parent.rect().contains(r)) {
      Add(out, w,
          QStringLiteral("выходит за края %1: %2 при размере %3x%4")
              .arg(&parent == &dialog ? QStringLiteral("окна") : Name(parent), Rect(r))
              .arg(parent.width())
              .arg(parent.height()));
    } else if (&parent != &dialog) {
      // A control can lie inside its parent and still pass the dialog's edge with it: at x = 20
      // and 60 wide, in a parent at x = 250 of a dialog 300 wide, it ends at 330. This is tried
      // only when the parent's edge holds, so a control gets at most one edge problem.
      const QRect inDialog(w.mapTo(&dialog, QPoint(0, 0)), w.size());
      if (!dialog.rect().contains(inDialog))
        Add(out, w, QStringLiteral("выходит за края окна: %1").arg(Rect(inDialog)));
    }
    // Starting after i compares each pair once, and the problem is reported under the earlier
    // child.
    for (size_t j = i + 1; j < children.size(); ++j) {
      const QWidget& other = *children[j];
      const QRect common = r.intersected(other.geometry());
      // Rectangles that merely touch have an empty intersection: one at x = 0 and 80 wide does not
      // overlap one at x = 80.
      if (common.isEmpty()) continue;
      // A resizable window's size grip is drawn over its corner, whatever lies there.
      if (qobject_cast<const QSizeGrip*>(&w) != nullptr ||
          qobject_cast<const QSizeGrip*>(&other) != nullptr)
        continue;
      // A control lying inside a group box that is its sibling is drawn on the box.
      const auto* boxA = qobject_cast<const QGroupBox*>(&w);
      const auto* boxB = qobject_cast<const QGroupBox*>(&other);
      if ((boxA != nullptr && r.contains(other.geometry())) ||
          (boxB != nullptr && other.geometry().contains(r)))
        continue;
      Add(out, w,
          QStringLiteral("накрывает %1: %2 и %3")
              .arg(Name(other), Rect(r), Rect(other.geometry())));
    }
    // Descending last puts a control's own problems ahead of those of its children.
    if (HoldsControls(w)) Walk(out, dialog, w);
  }
}

}  // namespace

std::vector<FitProblem> CheckFit(const QWidget& dialog) {
  std::vector<FitProblem> out;
  // The dialog is also the first parent, so only its descendants are checked, and its direct
  // children are reported against the window itself.
  Walk(out, dialog, dialog);
  return out;
}

QStringList DescribeFit(const std::vector<FitProblem>& problems) {
  QStringList lines;
  for (const FitProblem& p : problems) lines << p.control + QStringLiteral(": ") + p.reason;
  return lines;
}

}  // namespace tvm::testing
