#pragma once

#include <QImage>
#include <QMenu>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

#include "platform/tray.h"

// A system tray that records every icon made for it; a test can take the tray away or bring
// one back at any time, and decide whether and when the tray takes an icon that is shown.
class FakeTray final : public platform::Tray {
  public:
    struct Icon {
        QString name;
        QImage image;
        QString title;
        QPointer<QMenu> menu;
        int shows = 0;
        int hides = 0;
        bool in_tray = false;
        bool taken = false;  // what the tray says of the shown icon
        bool released = false;
    };

    void follow() override {
        ++follows;
        if (on_follow) on_follow();
    }
    bool available() const override { return there; }

    std::unique_ptr<platform::TrayIcon> create(const QString& name, const QImage& image,
                                               const QString& title,
                                               std::unique_ptr<QMenu> menu) override {
        auto record = std::make_shared<Icon>(Icon{name, image, title, menu.release()});
        icons.push_back(record);
        return std::make_unique<Handle>(record, takes);
    }

    void go_away() {
        there = false;
        for (auto& icon : icons) icon->in_tray = icon->taken = false;
    }
    void come_back() { there = true; }

    // Icons made and not yet released.
    int live() const {
        int n = 0;
        for (const auto& icon : icons) n += icon->released ? 0 : 1;
        return n;
    }
    Icon& last() { return *icons.back(); }

    int follows = 0;
    std::function<void()> on_follow;
    bool there = true;
    bool takes = true;  // whether the icons made from now on are taken as they are shown
    std::vector<std::shared_ptr<Icon>> icons;

  private:
    class Handle final : public platform::TrayIcon {
      public:
        Handle(std::shared_ptr<Icon> icon, bool takes) : icon_(std::move(icon)), takes_(takes) {}
        ~Handle() override {
            icon_->released = true;
            icon_->in_tray = icon_->taken = false;
            // As the real icon does: the release may come from inside one of the menu's entries.
            if (icon_->menu) icon_->menu->deleteLater();
        }
        void show() override {
            ++icon_->shows;
            icon_->in_tray = true;
            icon_->taken = takes_;
        }
        void hide() override {
            ++icon_->hides;
            icon_->in_tray = icon_->taken = false;
        }
        bool taken() const override { return icon_->taken; }

      private:
        std::shared_ptr<Icon> icon_;
        bool takes_;
    };
};
