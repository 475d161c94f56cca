#pragma once
// Control alignment as the component library does it: top-aligned controls take full-width
// bands from the top, left-aligned ones full-height bands from the left of what remains, and a
// client-aligned control the rest. Unaligned controls keep their own place.

#include <QLayout>
#include <utility>
#include <vector>

namespace vemblow {

enum TAlign { alNone, alTop, alLeft, alClient };

/// Lays out a container's aligned controls inside its contents rectangle whenever the container
/// is resized. A band keeps the height (top) or width (left) the control had when added.
class TAlignLayout final : public QLayout {
 public:
  explicit TAlignLayout(QWidget* container);
  ~TAlignLayout() override;

  /// Places `control` by `align`; an unaligned control is left where it is.
  void AddControl(QWidget* control, TAlign alignment);

  void addItem(QLayoutItem* item) override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  int count() const override;
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  struct TItem {
    QLayoutItem* item;
    TAlign align;
    QSize designed;
  };
  std::vector<TItem> items_;
};

}  // namespace vemblow
