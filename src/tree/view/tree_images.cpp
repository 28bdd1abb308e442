/*
 * Paints the device tree's pictures as vector drawings, along with the application icon, two port
 * status icons and a numbered sheet of the pictures. An IconRole gives a picture's kind, state,
 * mark and variant; PaintTreeImage hands it to Artist, which draws in a 16 x 16 space scaled to
 * the requested pixels. The results leave either as QIcons that paint on demand through
 * TreeIconEngine or as fixed strips cut into pixmaps. Nothing is cached here, so a repeated
 * request paints again.
 */
#include "tree/view/tree_images.h"

#include <QFont>
#include <QGuiApplication>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QtMath>

namespace tvm {

namespace {

using K = IconKind;
using S = IconState;

// Colours of a picture: the body, its outline, and the signs drawn on the body.
struct Palette {
  QColor fill;
  QColor line;
  QColor glyph;
};

// Alarm and alarm with fault share the red palette; SensorState splits the second into two colours
// itself. kUnused leaves the switch for the pale grey at the end, which also serves a value
// outside the enum, so the function returns a palette in every case.
Palette PaletteOf(IconState state) {
  switch (state) {
    case S::kNormal:
      return {QColor(74, 127, 208), QColor(28, 56, 110), QColor(255, 255, 255)};
    case S::kArmed:
      return {QColor(40, 165, 62), QColor(16, 86, 30), QColor(255, 255, 255)};
    case S::kActive:
      return {QColor(245, 135, 0), QColor(130, 68, 0), QColor(255, 255, 255)};
    case S::kFault:
      return {QColor(245, 205, 0), QColor(125, 96, 0), QColor(70, 52, 0)};
    case S::kAlarm:
    case S::kAlarmFault:
      return {QColor(225, 32, 32), QColor(118, 12, 12), QColor(255, 255, 255)};
    case S::kAbsent:
      return {QColor(158, 158, 158), QColor(92, 92, 92), QColor(232, 232, 232)};
    case S::kDisconnected:
      return {QColor(178, 178, 178), QColor(96, 96, 96), QColor(60, 60, 60)};
    case S::kUnused:
      break;
  }
  return {QColor(228, 228, 228), QColor(176, 176, 176), QColor(176, 176, 176)};
}

// Draws one picture in a 16 x 16 space.
class Artist {
 public:
  // Keeps references to the painter and the role, so both must outlive the Artist. The palette is
  // a copy of its own, which lets SensorState change the glyph colour for one picture.
  Artist(QPainter& painter, const IconRole& role)
      : p_(painter), role_(role), c_(PaletteOf(role.state)) {}

  // Later steps paint over earlier ones: the mark and the variant pips must come after the kind,
  // or the body would cover them.
  void Draw() {
    DrawKind();
    DrawMark();
    DrawVariant();
  }

 private:
  // Only the shapes with a moving part, the door leaf and the relay contact, ask this; in the
  // other kinds the active state shows by colour alone.
  bool Active() const { return role_.state == S::kActive; }

  // The painter keeps its pen and brush between calls, so the drawing helpers set both. The
  // outline is 1 unit wide and centred on the path, which is why body edges mostly lie on halves:
  // an edge at 1.5 covers 1 to 2, one whole pixel at size 16.
  void Body(const QPainterPath& path) {
    p_.setPen(QPen(c_.line, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.setBrush(c_.fill);
    p_.drawPath(path);
  }
  void BodyRect(const QRectF& r, qreal radius = 1.0) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    Body(path);
  }
  void BodyEllipse(const QRectF& r) {
    QPainterPath path;
    path.addEllipse(r);
    Body(path);
  }
  // Clears the brush as well, since a path drawn next with this pen, such as the question mark's
  // curve, would otherwise be filled with the colour left by the body.
  void GlyphPen(qreal width = 1.5) {
    p_.setPen(QPen(c_.glyph, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.setBrush(Qt::NoBrush);
  }
  void GlyphFill(const QPainterPath& path) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(c_.glyph);
    p_.drawPath(path);
  }
  void GlyphRect(const QRectF& r) {
    QPainterPath path;
    path.addRect(r);
    GlyphFill(path);
  }
  void GlyphDot(QPointF centre, qreal radius) {
    QPainterPath path;
    path.addEllipse(centre, radius, radius);
    GlyphFill(path);
  }
  void GlyphPolygon(const QPolygonF& polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    GlyphFill(path);
  }
  // Fills with the outline colour and no pen, for solid parts attached to a body: the battery's
  // terminal and the cylinder's valve.
  void LineFill(const QRectF& r) {
    p_.setPen(Qt::NoPen);
    p_.setBrush(c_.line);
    p_.drawRect(r);
  }
  // The dot's centre lies 2.5 below the end of the stroke, clear of its round cap. From (8, 4)
  // with length 5 the stroke ends at y = 9 and the dot sits at 11.5.
  void Exclamation(QPointF top, qreal length) {
    GlyphPen(2.0);
    p_.drawLine(top, top + QPointF(0, length));
    GlyphDot(top + QPointF(0, length + 2.5), 1.1);
  }

  // There is no default case, so a compiler that warns about unhandled enum values can point at a
  // kind added without a picture; such a kind would get only its mark and pips. The seven folder
  // kinds share Group, which switches on the kind again for the sign.
  void DrawKind() {
    switch (role_.kind) {
      case K::kUnused:
        return Unused();
      case K::kZ90:
        return Controller();
      case K::kPu70:
        return Console();
      case K::kGsm:
        return GsmModule();
      case K::kZoneController:
        return ZoneController();
      case K::kUnknownSensor:
        return UnknownSensor();
      case K::kReader:
        return Reader();
      case K::kDoorContact:
        return DoorContact();
      case K::kGuard:
        return Guard();
      case K::kFire:
        return Flame();
      case K::kActuator:
        return Relay();
      case K::kPowerSupply:
        return Battery();
      case K::kClimate:
        return Thermometer();
      case K::kCallPoint:
        return CallPoint();
      case K::kDoorControl:
        return DoorControl();
      case K::kSignBoard:
        return SignBoard();
      case K::kExtinguisher:
        return Cylinder();
      case K::kLaunch:
        return Launch();
      case K::kRouter:
        return Router();
      case K::kControlLine:
        return ControlLine();
      case K::kSharedSensorState:
        return Loop();
      case K::kSensorState:
        return SensorState();
      case K::kDisconnectedClass:
        return Disconnected();
      case K::kFreeSensors:
      case K::kGroup:
      case K::kGuardGroup:
      case K::kFireGroup:
      case K::kAutomationGroup:
      case K::kHiddenCallGroup:
      case K::kExtinguishingGroup:
        return Group();
    }
  }

  void Unused() {
    p_.setPen(QPen(c_.line, 1.0, Qt::DotLine));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRectF(3.5, 3.5, 9, 9));
  }

  // Devices.
  void Controller() {
    BodyRect(QRectF(1.5, 2.5, 13, 11), 1.5);
    GlyphRect(QRectF(3.5, 4.5, 9, 3));
    for (qreal x : {4.5, 8.0, 11.5}) GlyphDot({x, 10.5}, 1.0);
  }
  // The stand goes first because the screen overlaps its top: the stand begins at y = 10.5 and the
  // screen ends at 11.
  void Console() {
    QPainterPath stand;
    stand.addPolygon(QPolygonF({{6, 10.5}, {10, 10.5}, {12.5, 14.5}, {3.5, 14.5}}));
    stand.closeSubpath();
    Body(stand);
    BodyRect(QRectF(1.5, 1.5, 13, 9.5), 1.0);
    GlyphRect(QRectF(3.5, 3.5, 9, 5.5));
  }
  // The antenna is drawn before the housing, so that the body's edge at y = 4.5 covers its lower
  // end.
  void GsmModule() {
    p_.setPen(QPen(c_.line, 1.5, Qt::SolidLine, Qt::RoundCap));
    p_.drawLine(QPointF(10.5, 4.5), QPointF(10.5, 1.0));
    BodyRect(QRectF(4.5, 4.5, 7.5, 11), 1.5);
    GlyphRect(QRectF(6.2, 6.2, 4.1, 3.3));
    for (qreal y : {11.5, 13.5})
      for (qreal x : {6.8, 9.7}) GlyphDot({x, y}, 0.7);
  }
  void ZoneController() {
    BodyRect(QRectF(1.5, 1.5, 13, 13), 1.0);
    for (qreal y : {3.5, 8.5})
      for (qreal x : {3.5, 8.5}) GlyphRect(QRectF(x, y, 4, 4));
  }
  // Device marks: state bit 4 a dot in the lower corner, bit 5 a diamond in the upper one.
  void DrawMark() {
    // Mark 0 draws nothing, 4 the dot, and any other value the diamond. The colours are fixed
    // rather than taken from the palette, so the mark stands out the same way in every state.
    if (role_.mark == 0) return;
    p_.setPen(QPen(QColor(255, 255, 255), 1.0));
    p_.setBrush(QColor(35, 35, 35));
    if (role_.mark == 4)
      p_.drawEllipse(QPointF(12.8, 12.8), 2.6, 2.6);
    else
      p_.drawPolygon(QPolygonF({{12.8, 0.3}, {15.6, 3.1}, {12.8, 5.9}, {10.0, 3.1}}));
  }
  // Pictures of one kind and state apart: one pip per variant in the upper left corner, dark
  // with a light rim, so that it shows on a light list and on a dark one alike.
  void DrawVariant() {
    p_.setPen(QPen(QColor(255, 255, 255), 0.6));
    p_.setBrush(QColor(25, 25, 25));
    // Variant 0 has no pip. Variant 2 draws two, at x = 0.3 and x = 3.3, each 2.2 wide, so a
    // narrow gap remains between them.
    for (int v = 0; v < role_.variant; ++v) p_.drawRect(QRectF(3 * v + 0.3, 0.3, 2.2, 2.2));
  }

  // Sensors.
  void UnknownSensor() {
    BodyEllipse(QRectF(2.5, 2.5, 11, 11));
    GlyphPen(1.5);
    QPainterPath q;
    q.moveTo(6, 6.5);
    q.cubicTo(6, 4, 10, 4, 10, 6.5);
    q.cubicTo(10, 8, 8, 8, 8, 9.3);
    p_.drawPath(q);
    GlyphDot({8, 11.3}, 0.9);
  }
  void Reader() {
    BodyRect(QRectF(3.5, 1.5, 9, 13), 1.5);
    GlyphRect(QRectF(5.5, 3.5, 5, 1.6));
    for (qreal y : {8.0, 11.0})
      for (qreal x : {6.5, 9.5}) GlyphDot({x, y}, 1.0);
  }
  void DoorContact() {
    p_.setPen(QPen(c_.line, 1.0));
    p_.setBrush(Qt::NoBrush);
    p_.drawRect(QRectF(3.5, 1.5, 9, 13));
    QPainterPath leaf;
    // Both leaves hang from the same left edge at x = 4.5; the open one has its right edge moved
    // down by 2 and in by 1, which gives the swung look. The handle dot below moves with it.
    if (Active())  // open: the leaf swung out of its frame
      leaf.addPolygon(QPolygonF({{4.5, 2.5}, {10.5, 4.5}, {10.5, 15.5}, {4.5, 13.5}}));
    else
      leaf.addPolygon(QPolygonF({{4.5, 2.5}, {11.5, 2.5}, {11.5, 13.5}, {4.5, 13.5}}));
    leaf.closeSubpath();
    Body(leaf);
    GlyphDot(Active() ? QPointF(9.0, 9.5) : QPointF(9.8, 8.0), 1.1);
  }
  void Guard() {  // a motion detector: housing and lens
    QPainterPath dome;
    dome.moveTo(2.5, 5.0);
    // Qt measures arc angles counter-clockwise from three o'clock, so starting at 180 and sweeping
    // 180 runs through the bottom. The rectangle is centred on (8, 5), hence the arc goes from
    // (2.5, 5) down to y = 11.5 and up to (13.5, 5), where the straight housing edges continue.
    dome.arcTo(QRectF(2.5, -1.5, 11, 13), 180, 180);
    dome.lineTo(13.5, 2.5);
    dome.lineTo(2.5, 2.5);
    dome.closeSubpath();
    Body(dome);
    GlyphPen(1.2);
    const QPointF focus(8, 5);
    for (QPointF end : {QPointF(5.2, 8.8), QPointF(8, 10.3), QPointF(10.8, 8.8)})
      p_.drawLine(focus, end);
    if (role_.state == S::kAlarm) {  // waves under the lens
      p_.setPen(QPen(c_.line, 1.2, Qt::SolidLine, Qt::RoundCap));
      // drawArc takes sixteenths of a degree, unlike arcTo. The arc runs from 200 to 340 degrees,
      // that is, through the bottom.
      p_.drawArc(QRectF(4, 8, 8, 7), 200 * 16, 140 * 16);
    }
  }
  // Describes the flame in the 16-unit space and maps its points through origin and scale, so one
  // outline serves both the fire sensor at full size and the fire group's small sign.
  static QPainterPath FlamePath(QPointF origin, qreal scale) {
    auto at = [&](qreal x, qreal y) { return origin + QPointF(x * scale, y * scale); };
    QPainterPath f;
    f.moveTo(at(8, 1));
    f.cubicTo(at(9, 4.5), at(13, 6.5), at(13, 10.5));
    f.cubicTo(at(13, 13.5), at(10.8, 15), at(8, 15));
    f.cubicTo(at(5.2, 15), at(3, 13.5), at(3, 10.5));
    f.cubicTo(at(3, 7.5), at(6.5, 6), at(8, 1));
    f.closeSubpath();
    return f;
  }
  void Flame() {
    Body(FlamePath({0, 0}, 1.0));
    QPainterPath inner;
    inner.moveTo(8, 8);
    inner.cubicTo(8.5, 10, 10.5, 11, 10.5, 12.3);
    inner.cubicTo(10.5, 13.5, 9.3, 14, 8, 14);
    inner.cubicTo(6.7, 14, 5.5, 13.5, 5.5, 12.3);
    inner.cubicTo(5.5, 11, 7.5, 10, 8, 8);
    GlyphFill(inner);
  }
  void Relay() {
    BodyRect(QRectF(1.5, 3.5, 13, 9), 1.0);
    GlyphDot({4.5, 9.5}, 1.2);
    GlyphDot({11.5, 9.5}, 1.2);
    GlyphPen(1.5);
    // In the active state the contact arm reaches the right terminal at x = 11.5; otherwise its
    // end is lifted to (10.5, 5.5) and the contact looks open.
    p_.drawLine(QPointF(4.5, 9.5), Active() ? QPointF(11.5, 9.0) : QPointF(10.5, 5.5));
  }
  void Battery() {
    BodyRect(QRectF(1.5, 4.5, 12, 8), 1.0);
    LineFill(QRectF(13.5, 6.5, 1.5, 4));
    GlyphPolygon({{8.8, 5.3}, {5.2, 9.0}, {7.5, 9.0}, {6.6, 11.8}, {10.4, 7.9}, {8.1, 7.9}});
  }
  void Thermometer() {
    QPainterPath t;
    t.addRoundedRect(QRectF(5.5, 1.5, 5, 10), 2.5, 2.5);
    t.addEllipse(QPointF(8, 12), 3.5, 3.5);
    // Tube and bulb overlap between y = 8.5 and 11.5. Under the path's default odd-even rule that
    // area would stay empty and the inner edges would be stroked, so simplified() first merges
    // them into one outline.
    Body(t.simplified());
    GlyphPen(1.5);
    p_.drawLine(QPointF(8, 4), QPointF(8, 11));
    GlyphDot({8, 12}, 1.7);
  }
  void CallPoint() {
    BodyRect(QRectF(1.5, 1.5, 13, 13), 1.0);
    GlyphDot({8, 8}, 3.6);
    p_.setPen(Qt::NoPen);
    p_.setBrush(c_.line);
    p_.drawEllipse(QPointF(8, 8), 1.5, 1.5);
  }
  void DoorControl() {
    QPainterPath door;
    door.moveTo(3.5, 15);
    door.lineTo(3.5, 5.5);
    // The negative sweep runs clockwise from the left end, over the top at y = 1.5, to (12.5,
    // 5.5), which makes the rounded head of the door. The dot and trapezoid drawn later form the
    // keyhole.
    door.arcTo(QRectF(3.5, 1.5, 9, 8), 180, -180);
    door.lineTo(12.5, 15);
    door.closeSubpath();
    Body(door);
    GlyphDot({8, 7.5}, 1.5);
    GlyphPolygon({{7.2, 8}, {8.8, 8}, {9.3, 12}, {6.7, 12}});
  }
  void SignBoard() {
    BodyRect(QRectF(0.5, 3.5, 15, 9), 1.0);
    GlyphPen(1.5);
    p_.drawLine(QPointF(3, 6.5), QPointF(13, 6.5));
    p_.drawLine(QPointF(3, 9.5), QPointF(10, 9.5));
  }
  void Cylinder() {
    // The valve and hose come first, so that the cylinder's body covers the joint at y = 4.5.
    LineFill(QRectF(6.5, 1.5, 3, 3));
    p_.setPen(QPen(c_.line, 1.0, Qt::SolidLine, Qt::RoundCap));
    p_.drawLine(QPointF(9.5, 2.5), QPointF(12.5, 2.5));
    p_.drawLine(QPointF(12.5, 2.5), QPointF(13.5, 5));
    BodyRect(QRectF(4.5, 4.5, 7, 10.5), 2.5);
    GlyphPen(1.2);
    p_.drawLine(QPointF(5.5, 8.5), QPointF(10.5, 8.5));
  }
  void Launch() {
    BodyEllipse(QRectF(1.5, 1.5, 13, 13));
    GlyphPolygon({{6, 4.5}, {12, 8}, {6, 11.5}});
  }
  void Router() {
    // The two antennas start on the top edge of the box at y = 7.5 and are drawn before it, so
    // that its outline hides their ends.
    p_.setPen(QPen(c_.line, 1.5, Qt::SolidLine, Qt::RoundCap));
    p_.drawLine(QPointF(4.5, 7.5), QPointF(3, 2));
    p_.drawLine(QPointF(11.5, 7.5), QPointF(13, 2));
    BodyRect(QRectF(1.5, 7.5, 13, 6), 1.0);
    for (qreal x : {4.5, 8.0, 11.5}) GlyphDot({x, 10.5}, 1.0);
  }
  void ControlLine() {
    p_.setPen(QPen(c_.line, 2.0));
    p_.drawLine(QPointF(0.5, 8), QPointF(15.5, 8));
    // The rings are filled bodies laid over the line, so it shows only outside them. Neighbours
    // overlap by half a unit: the first spans x = 1 to 6, the second 5.5 to 10.5.
    for (qreal x : {3.5, 8.0, 12.5}) BodyEllipse(QRectF(x - 2.5, 5.5, 5, 5));
  }
  void Loop() {  // a loop's line state: a resistor on the line
    // The same zigzag is stroked twice, 4.0 wide in the outline colour and then 2.2 wide in the
    // fill colour, which leaves a rim of 0.9 on either side. Reversing the two strokes would hide
    // the fill.
    const QPolygonF zigzag(
        {{0.5, 8}, {3, 8}, {4.5, 3.5}, {6.5, 12.5}, {8.5, 3.5}, {10.5, 12.5}, {12, 8}, {15.5, 8}});
    p_.setBrush(Qt::NoBrush);
    p_.setPen(QPen(c_.line, 4.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.drawPolyline(zigzag);
    p_.setPen(QPen(c_.fill, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p_.drawPolyline(zigzag);
  }
  void SensorState() {
    // A plain alarm is a circle and the remaining states are triangles, so alarm and fault differ
    // in shape as well as in colour.
    if (role_.state == S::kAlarm) {
      BodyEllipse(QRectF(1.5, 1.5, 13, 13));
      Exclamation({8, 4}, 5);
      return;
    }
    const QPolygonF triangle({{8, 1}, {15, 14.5}, {1, 14.5}});
    QPainterPath path;
    path.addPolygon(triangle);
    path.closeSubpath();
    if (role_.state == S::kAlarmFault) {  // half alarm, half fault
      const Palette alarm = PaletteOf(S::kAlarm);
      const Palette fault = PaletteOf(S::kFault);
      // The halves meet at x = 8 and are filled without a pen, so no outline runs down the middle;
      // the whole triangle is then stroked once on top with an empty brush, which keeps both fills
      // visible.
      p_.setPen(Qt::NoPen);
      p_.setBrush(alarm.fill);
      p_.drawPolygon(QPolygonF({{8, 1}, {8, 14.5}, {1, 14.5}}));
      p_.setBrush(fault.fill);
      p_.drawPolygon(QPolygonF({{8, 1}, {15, 14.5}, {8, 14.5}}));
      p_.setPen(QPen(alarm.line, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
      p_.setBrush(Qt::NoBrush);
      p_.drawPath(path);
      // The alarm palette's white sign would be hard to see on the yellow half, so the sign turns
      // dark. This changes the Artist's own palette and must precede Exclamation below.
      c_.glyph = QColor(20, 20, 20);
    } else {
      Body(path);
    }
    Exclamation({8, 5.5}, 4.3);
  }
  void Disconnected() {
    BodyEllipse(QRectF(2.5, 2.5, 11, 11));
    // The strokes run to the corners of the circle's bounding square, so the cross reaches beyond
    // the circle.
    p_.setPen(QPen(c_.glyph, 2.0, Qt::SolidLine, Qt::RoundCap));
    p_.drawLine(QPointF(2.5, 2.5), QPointF(13.5, 13.5));
    p_.drawLine(QPointF(13.5, 2.5), QPointF(2.5, 13.5));
  }

  // Groups: a folder with the group's sign.
  void Group() {
    QPainterPath folder;
    folder.moveTo(1.5, 2.5);
    folder.lineTo(6, 2.5);
    folder.lineTo(7.5, 4.5);
    folder.lineTo(14.5, 4.5);
    folder.lineTo(14.5, 13.5);
    folder.lineTo(1.5, 13.5);
    folder.closeSubpath();
    Body(folder);
    // The sign has to fit the folder's front, between y = 4.5 and 13.5, below the tab on the left.
    switch (role_.kind) {
      case K::kFreeSensors:
        for (qreal x : {5.0, 8.0, 11.0}) GlyphDot({x, 9}, 1.2);
        break;
      case K::kGuardGroup:
        GlyphPolygon({{8, 5.6}, {11.3, 6.6}, {10.8, 10}, {8, 12.4}, {5.2, 10}, {4.7, 6.6}});
        break;
      case K::kFireGroup:
        // At scale 0.55 the flame's tip (8, 1) lands on (8, 5.55) and its base (8, 15) on (8,
        // 13.25), just inside the folder.
        GlyphFill(FlamePath({3.6, 5.0}, 0.55));
        break;
      case K::kAutomationGroup:
        GlyphPen(1.4);
        p_.drawEllipse(QPointF(8, 9), 2.0, 2.0);
        // Eight teeth, 45 degrees apart, run from radius 2.6 to 3.6 around the ring's centre (8,
        // 9).
        for (int a = 0; a < 360; a += 45) {
          const qreal r = qDegreesToRadians(static_cast<qreal>(a));
          p_.drawLine(QPointF(8 + 2.6 * qCos(r), 9 + 2.6 * qSin(r)),
                      QPointF(8 + 3.6 * qCos(r), 9 + 3.6 * qSin(r)));
        }
        break;
      case K::kHiddenCallGroup: {  // a bell
        QPainterPath bell;
        bell.moveTo(4.8, 11.3);
        bell.cubicTo(6, 10.5, 5.5, 5.8, 8, 5.8);
        bell.cubicTo(10.5, 5.8, 10, 10.5, 11.2, 11.3);
        bell.closeSubpath();
        GlyphFill(bell);
        GlyphDot({8, 12.1}, 0.9);
        break;
      }
      case K::kExtinguishingGroup: {  // a drop
        QPainterPath drop;
        drop.moveTo(8, 5.2);
        drop.cubicTo(9, 7, 11, 8.5, 11, 10);
        drop.cubicTo(11, 11.8, 9.6, 12.6, 8, 12.6);
        drop.cubicTo(6.4, 12.6, 5, 11.8, 5, 10);
        drop.cubicTo(5, 8.5, 7, 7, 8, 5.2);
        drop.closeSubpath();
        GlyphFill(drop);
        break;
      }
      default:  // a group picture of several kinds
        GlyphPen(1.5);
        p_.drawLine(QPointF(4.5, 7.8), QPointF(11.5, 7.8));
        p_.drawLine(QPointF(4.5, 10.8), QPointF(11.5, 10.8));
        break;
    }
  }

  QPainter& p_;
  // A reference, so a role passed as a temporary lasts only for the expression that draws it; an
  // Artist must not be kept beyond that.
  const IconRole& role_;
  // Initialised from the role's state and changed afterwards only by SensorState.
  Palette c_;
};

QImage TransparentImage(int width, int height) {
  QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
  // A new QImage has uninitialised pixels, so without this fill the parts the drawing leaves free
  // would show garbage instead of the list's background.
  image.fill(Qt::transparent);
  return image;
}

// Maps 16 units onto size painter units: size 32 gives a factor of 2. Call it once per painter,
// because scale() multiplies the transformation already set.
void PrepareInSixteenths(QPainter& p, int size) {
  p.setRenderHint(QPainter::Antialiasing);
  p.scale(size / 16.0, size / 16.0);
}

QImage PaintApplicationIcon(int size) {
  QImage image = TransparentImage(size, size);
  QPainter p(&image);
  PrepareInSixteenths(p, size);
  const Palette c = PaletteOf(S::kNormal);
  p.setPen(QPen(c.line, 1.0));
  p.setBrush(c.fill);
  p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2.5, 2.5);
  // The bus and three devices on it.
  p.setPen(QPen(c.glyph, 1.4, Qt::SolidLine, Qt::RoundCap));
  p.drawLine(QPointF(4, 3.5), QPointF(4, 12.5));
  for (qreal y : {3.5, 8.0, 12.5}) p.drawLine(QPointF(4, y), QPointF(8.5, y));
  p.setPen(Qt::NoPen);
  // The colours pair with the y values of the loop below by position, top to bottom: white, green,
  // red. The array and the list of y values must stay the same length.
  const QColor devices[3] = {c.glyph, PaletteOf(S::kArmed).fill, PaletteOf(S::kAlarm).fill};
  int i = 0;
  for (qreal y : {3.5, 8.0, 12.5}) {
    p.setBrush(devices[i++]);
    p.drawRect(QRectF(8.5, y - 1.8, 4.5, 3.6));
  }
  return image;
}

}  // namespace

// Works in device pixels and leaves the image's ratio at 1, so a caller that wants a
// high-resolution picture passes the multiplied size and sets the ratio on the result, as
// TreeIconEngine::paint does.
QImage PaintTreeImage(const IconRole& role, int pixels) {
  QImage image = TransparentImage(pixels, pixels);
  QPainter p(&image);
  PrepareInSixteenths(p, pixels);
  Artist(p, role).Draw();
  return image;
}

namespace {

// A ratio of zero or less stands for the application's own. Without a QGuiApplication instance
// there is nothing to ask and 1.0 is used.
qreal ApplicationRatio(qreal dpr) {
  if (dpr > 0) return dpr;
  return qGuiApp != nullptr ? qGuiApp->devicePixelRatio() : 1.0;
}

// A picture of the image list, drawn at every size and ratio it is asked for.
class TreeIconEngine final : public QIconEngine {
 public:
  explicit TreeIconEngine(IconRole role) : role_(role) {}

  void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
    const qreal dpr = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    const QSize side = actualSize(rect.size(), mode, state);
    // Centres a square in the rectangle: for 24 x 16 the side is 16 and the left offset 4. At
    // ratio 1.5 that side is painted as 24 x 24 pixels and drawn into the 16-unit target, so it
    // stays sharp.
    const QRect target(rect.x() + (rect.width() - side.width()) / 2,
                       rect.y() + (rect.height() - side.height()) / 2, side.width(), side.height());
    QPixmap drawn = pixmap(side * dpr, mode, state);
    drawn.setDevicePixelRatio(dpr);
    painter->drawPixmap(target, drawn);
  }
  QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
    // Pictures are square, so the shorter side decides. The minimum of 1 keeps an empty size from
    // producing a null image that cannot be painted on.
    const int side = std::max(1, std::min(size.width(), size.height()));
    return {side, side};
  }
  // `size` in device pixels: QIcon asks for the logical size times the ratio (and sets the
  // ratio on what it gets), so the picture is painted at the pixels it is shown with.
  QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
    const int pixels = actualSize(size, mode, state).width();
    QImage image = PaintTreeImage(role_, pixels);
    // Disabled is the one mode treated specially; the selected and active modes look like the
    // normal one, and the on/off state is ignored.
    if (mode == QIcon::Disabled) {
      // Faded: the same picture at a third of its opacity.
      QImage faded = TransparentImage(pixels, pixels);
      QPainter p(&faded);
      p.setOpacity(0.35);
      p.drawImage(0, 0, image);
      // The painter must finish before faded is handed over, since it is still bound to that image
      // until then.
      p.end();
      image = faded;
    }
    return QPixmap::fromImage(image);
  }
  QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
    return {QSize(kTreeImageSize, kTreeImageSize)};
  }
  // The role is the engine's only data, so a new engine built from it paints the same pictures.
  QIconEngine* clone() const override { return new TreeIconEngine(role_); }
  QString key() const override { return QStringLiteral("tvm-tree-image"); }

 private:
  IconRole role_;
};

}  // namespace

// Entry i of the result is the picture of image list index i, the number the icon rules produce.
// QIcon takes ownership of the engine it is given, and nothing is painted until an icon is drawn
// or asked for a pixmap.
QList<QIcon> BuildTreeIcons() {
  QList<QIcon> icons;
  icons.reserve(kTreeImageCount);
  const IconRoleTable& roles = TreeIconRoles();
  for (int i = 0; i < kTreeImageCount; ++i)
    icons.append(QIcon(new TreeIconEngine(roles.RoleOf(i))));
  return icons;
}

// Rebuilds one bitmap of the list as a horizontal strip: picture i of the strip has list index
// kTreeBitmapFirst[b] + i and starts at x = i * kTreeImageSize. A resource number that is not in
// kTreeBitmapResources gives a null image.
QImage TreeBitmap(int resource) {
  for (int b = 0; b < 3; ++b) {
    if (kTreeBitmapResources[b] != resource) continue;
    QImage strip = TransparentImage(kTreeBitmapCount[b] * kTreeImageSize, kTreeImageSize);
    QPainter p(&strip);
    const IconRoleTable& roles = TreeIconRoles();
    for (int i = 0; i < kTreeBitmapCount[b]; ++i)
      p.drawImage(i * kTreeImageSize, 0, PaintTreeImage(roles.RoleOf(kTreeBitmapFirst[b] + i)));
    return strip;
  }
  return {};
}

QList<QPixmap> BuildTreeImages() {
  QList<QPixmap> images;
  images.reserve(kTreeImageCount);
  // Pictures are appended in the order of kTreeBitmapResources, so positions in the result agree
  // with list indices only while that array is sorted by each bitmap's first index.
  for (int resource : kTreeBitmapResources) {
    const QImage strip = TreeBitmap(resource);
    for (int x = 0; x < strip.width(); x += kTreeImageSize)
      images.append(QPixmap::fromImage(strip.copy(x, 0, kTreeImageSize, kTreeImageSize)));
  }
  return images;
}

QIcon ApplicationIcon() {
  QIcon icon;
  // Painted anew for each size rather than scaled from one image, so the outlines stay crisp at
  // 16, 32 and 48.
  for (int size : {16, 32, 48}) icon.addPixmap(QPixmap::fromImage(PaintApplicationIcon(size)));
  return icon;
}

QPixmap PortOpenIcon(int size, qreal dpr) {
  dpr = ApplicationRatio(dpr);
  const int pixels = qRound(size * dpr);
  QImage image = TransparentImage(pixels, pixels);
  // Once the image carries the ratio, the painter works in logical units. That is why the scaling
  // below takes size and not pixels: size 16 at ratio 1.5 is a 24-pixel image still drawn with
  // factor 1.
  image.setDevicePixelRatio(dpr);
  QPainter p(&image);
  PrepareInSixteenths(p, size);
  const Palette c = PaletteOf(S::kArmed);
  const QPolygonF check({{2.5, 8.5}, {6.2, 12.2}, {13.5, 3.8}});
  p.setBrush(Qt::NoBrush);
  // The wide dark stroke goes under the narrower green one and leaves a rim of 0.8 on either side
  // of the tick.
  p.setPen(QPen(c.line, 4.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(check);
  p.setPen(QPen(c.fill, 2.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(check);
  p.end();
  return QPixmap::fromImage(image);
}

QPixmap PortFailedIcon(int size, qreal dpr) {
  dpr = ApplicationRatio(dpr);
  const int pixels = qRound(size * dpr);
  QImage image = TransparentImage(pixels, pixels);
  image.setDevicePixelRatio(dpr);
  QPainter p(&image);
  PrepareInSixteenths(p, size);
  const Palette c = PaletteOf(S::kAlarm);
  QPolygonF octagon;
  for (int k = 0; k < 8; ++k) {
    // Starting at 22.5 degrees puts the corners on either side of the axes, so the octagon rests
    // on a flat side as a stop sign does. The white bar drawn later is centred on y = 8.
    const qreal a = qDegreesToRadians(22.5 + 45.0 * k);
    octagon << QPointF(8 + 7.3 * qCos(a), 8 + 7.3 * qSin(a));
  }
  p.setPen(QPen(c.line, 1.0));
  p.setBrush(c.fill);
  p.drawPolygon(octagon);
  p.setPen(Qt::NoPen);
  p.setBrush(c.glyph);
  p.drawRect(QRectF(3.5, 6.7, 9, 2.6));
  p.end();
  return QPixmap::fromImage(image);
}

QImage ContactSheet() {
  constexpr int kColumns = 16;
  constexpr int kCellWidth = 56;
  constexpr int kCellHeight = 50;
  // Rounds up so that a last, partly filled row gets its space: 209 pictures give (209 + 15) / 16
  // = 14 rows.
  const int rows = (kTreeImageCount + kColumns - 1) / kColumns;
  QImage sheet(kColumns * kCellWidth, rows * kCellHeight, QImage::Format_ARGB32_Premultiplied);
  sheet.fill(QColor(255, 255, 255));
  QPainter p(&sheet);
  QFont font = p.font();
  font.setPixelSize(10);
  p.setFont(font);
  const IconRoleTable& roles = TreeIconRoles();
  for (int i = 0; i < kTreeImageCount; ++i) {
    // Cells fill row by row: picture 17 goes to column 1 of row 1, at (56, 50). Within a cell the
    // enlarged copy is on the left, the plain one to its right and the index below.
    const int x = (i % kColumns) * kCellWidth;
    const int y = (i / kColumns) * kCellHeight;
    const QImage image = PaintTreeImage(roles.RoleOf(i));
    p.fillRect(QRect(x + 2, y + 2, 32, 32), QColor(236, 240, 246));
    p.drawImage(QRect(x + 2, y + 2, 32, 32), image);  // twice the size, pixel for pixel
    p.drawImage(x + 38, y + 10, image);
    // Indices whose role is unused are numbered in grey, so gaps in the list stand out from the
    // pictures in use.
    p.setPen(roles.RoleOf(i).kind == IconKind::kUnused ? QColor(170, 170, 170) : QColor(0, 0, 0));
    p.drawText(QRect(x, y + 35, kCellWidth, 14), Qt::AlignCenter, QString::number(i));
  }
  return sheet;
}

}  // namespace tvm
