#pragma once
// TQtImageList: an image list that holds its pictures as QPixmaps. The Qt
// canvas draws from it; the geometry (Width, Height) is that of the list,
// and pictures of another size are scaled when they are added.
#include <vector>

#include <QPixmap>

#include "contracts/framework/ImageList.h"

namespace holo {

class TQtImageList : public TCustomImageList {
 public:
  explicit TQtImageList(TComponent* AOwner = nullptr, int AWidth = 16, int AHeight = 16);
  String ClassName() const override { return "TQtImageList"; }

  // Appends a picture and returns its index.
  int Add(const QPixmap& Picture);
  // Cuts a strip of equally sized pictures (left to right) into the list.
  void AddStrip(const QPixmap& Strip);
  void Clear();
  int Count() const override { return static_cast<int>(FPictures.size()); }
  // The picture at Index; a null pixmap for an index out of range.
  const QPixmap& Picture(int Index) const;

 private:
  std::vector<QPixmap> FPictures;
};

}  // namespace holo
