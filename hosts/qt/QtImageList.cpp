#include "hosts/qt/QtImageList.h"

#include <algorithm>

namespace holo {

TQtImageList::TQtImageList(TComponent* AOwner, int AWidth, int AHeight) : TCustomImageList(AOwner) {
  SetWidth(AWidth);
  SetHeight(AHeight);
}

int TQtImageList::Add(const QPixmap& Picture) {
  // a picture made for a dense screen (device pixel ratio above 1) keeps its
  // pixels: the list's size is logical, the canvas draws it into that size
  const qreal ratio = std::max<qreal>(1, Picture.devicePixelRatio());
  const int w = qRound(Width() * ratio), h = qRound(Height() * ratio);
  if (Picture.width() == w && Picture.height() == h) {
    FPictures.push_back(Picture);
  } else {
    QPixmap scaled = Picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    FPictures.push_back(scaled);
  }
  SetCount(Count());
  return Count() - 1;
}

void TQtImageList::AddStrip(const QPixmap& Strip) {
  if (Width() <= 0) return;
  const qreal ratio = std::max<qreal>(1, Strip.devicePixelRatio());
  const int w = qRound(Width() * ratio), h = qRound(Height() * ratio);
  for (int x = 0; x + w <= Strip.width(); x += w) {
    QPixmap piece = Strip.copy(x, 0, w, std::min(h, Strip.height()));
    piece.setDevicePixelRatio(ratio);
    Add(piece);
  }
}

void TQtImageList::Clear() {
  FPictures.clear();
  SetCount(0);
}

const QPixmap& TQtImageList::Picture(int Index) const {
  static const QPixmap none;
  if (Index < 0 || Index >= Count()) return none;
  return FPictures[static_cast<size_t>(Index)];
}

}  // namespace holo
