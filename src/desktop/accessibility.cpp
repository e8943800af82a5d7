#include "desktop/accessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QMetaObject>

#include "desktop/banner_picture.h"
#include "desktop/headline_view.h"

namespace kranter::desktop {
namespace {

const char kKlikken[] = "klikken";

/// The banner: a picture a reader can name and click.
class BannerAccessible : public QAccessibleWidget {
 public:
  explicit BannerAccessible(BannerLabel* banner) : QAccessibleWidget(banner, QAccessible::Graphic) {}

  QStringList actionNames() const override { return {QString::fromLatin1(kKlikken)}; }
  QString localizedActionName(const QString& name) const override { return name; }
  QString localizedActionDescription(const QString& name) const override {
    return name == QLatin1String(kKlikken) ? QStringLiteral("Opent de pagina van de sponsor") : QString();
  }
  QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }
  void doAction(const QString& name) override {
    // After the reader's call has been answered: the click waits for the
    // network, and the reader should not wait with it.
    if (name == QLatin1String(kKlikken)) {
      QMetaObject::invokeMethod(static_cast<BannerLabel*>(widget()), &BannerLabel::clicked,
                                Qt::QueuedConnection);
    }
  }
};

/// A combo box, named by its label. Qt's own names a combo box after its
/// value on Linux, so that "Lettergrootte" would be read as "9"; this one
/// gives the name and the value each their own place.
class NamedComboAccessible : public QAccessibleWidget {
 public:
  explicit NamedComboAccessible(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {
    // Qt's AT-SPI bridge answers a combo box's value change by telling the
    // reader the value as its name; the name is told again right after.
    const auto name_again = [combo] {
      QMetaObject::invokeMethod(
          combo,
          [combo] {
            QAccessibleEvent event(combo, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
          },
          Qt::QueuedConnection);
    };
    QObject::connect(combo, &QComboBox::currentTextChanged, combo, name_again);
    QObject::connect(combo, &QComboBox::editTextChanged, combo, name_again);
  }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value)
      return combo()->isEditable() ? combo()->lineEdit()->text() : combo()->currentText();
    return QAccessibleWidget::text(t);
  }
  int childCount() const override { return combo()->isEditable() ? 2 : 1; }
  QAccessibleInterface* child(int index) const override {
    if (index == 0) return QAccessible::queryAccessibleInterface(combo()->view());
    if (index == 1 && combo()->isEditable())
      return QAccessible::queryAccessibleInterface(combo()->lineEdit());
    return nullptr;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr) return -1;
    if (child->object() == combo()->view()) return 0;
    if (combo()->isEditable() && child->object() == combo()->lineEdit()) return 1;
    return -1;
  }
  QAccessible::State state() const override {
    QAccessible::State state = QAccessibleWidget::state();
    state.expandable = true;
    state.expanded = combo()->view()->isVisible();
    state.editable = combo()->isEditable();
    return state;
  }
  QStringList actionNames() const override { return {showMenuAction(), setFocusAction()}; }
  void doAction(const QString& name) override {
    if (name == showMenuAction()) combo()->showPopup();
    if (name == setFocusAction()) combo()->setFocus(Qt::OtherFocusReason);
  }
  QStringList keyBindingsForAction(const QString& /*name*/) const override { return {}; }

 private:
  QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

QAccessibleInterface* Factory(const QString& class_name, QObject* object) {
  if (auto* view = qobject_cast<HeadlineView*>(object)) return new HeadlineTableAccessible(view);
  if (auto* banner = qobject_cast<BannerLabel*>(object)) return new BannerAccessible(banner);
  auto* combo = qobject_cast<QComboBox*>(object);
  if (combo != nullptr && class_name == QLatin1String("QComboBox")) return new NamedComboAccessible(combo);
  return nullptr;
}

}  // namespace

void InstallAccessibleFactory() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

}  // namespace kranter::desktop
