/*
 * Answers late-bound calls by name from maps that a test can read and change. FakeOutlook builds
 * an application out of PropertyBag objects and registers a factory that hands out that same
 * application on each creation. Code under test then sets properties and calls methods on the
 * items it creates, and the test reads them back from items. The factory and CreateItem point into
 * the FakeOutlook object, so it must stay alive and in place while they are used.
 */
#pragma once
// A small stand-in for the mail program's Application, registered as "Outlook.Application"
// for one test: it creates items that remember what was set and called on them.
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

#include "runtime/Classes.h"
#include "runtime/Convert.h"
#include "runtime/Error.h"
#include "runtime/Object.h"

namespace backendtest {

// An object that keeps every property put on it and records the methods called.
class PropertyBag : public runtime::Object {
 public:
  explicit PropertyBag(std::string type) : type_(std::move(type)) {}
  std::string TypeName() const override { return type_; }
  // Names match by exact case. A put goes straight to props; otherwise a method is tried before a
  // property, so a method hides a property of the same name. An unknown name raises 438.
  runtime::Variant Invoke(std::string_view member, runtime::CallKind kind,
                          std::vector<runtime::Variant>& args) override {
    std::string name(member);
    if (kind == runtime::CallKind::PropertyPut || kind == runtime::CallKind::PropertyPutRef) {
      // Raised before the store, so a refused put leaves the earlier value as it was.
      if (failPut.count(name)) runtime::Raise(440);
      props[name] = args.back();
      return {};
    }
    if (auto it = methods.find(name); it != methods.end()) {
      // Recorded before the handler runs, so a call whose handler raises still counts.
      calls.push_back(name);
      return it->second(args);
    }
    if (auto it = props.find(name); it != props.end()) return it->second;
    runtime::Raise(438);
  }
  std::map<std::string, runtime::Variant> props;
  std::map<std::string, std::function<runtime::Variant(std::vector<runtime::Variant>&)>> methods;
  std::vector<std::string> calls;
  std::set<std::string> failPut;

 private:
  std::string type_;
};

struct FakeOutlook {
  std::shared_ptr<PropertyBag> app = std::make_shared<PropertyBag>("Application");
  std::shared_ptr<PropertyBag> explorers = std::make_shared<PropertyBag>("Explorers");
  std::vector<std::shared_ptr<PropertyBag>> items;
  int created = 0;

  explicit FakeOutlook(std::string version = "11.0.5510") {
    app->props["Version"] = version;
    app->props["Explorers"] = runtime::Variant(explorers);
    // One explorer is open, and Item returns it for any index, while ActiveExplorer gives a null
    // object.
    explorers->props["Count"] = std::int32_t{1};
    auto explorer = std::make_shared<PropertyBag>("Explorer");
    explorer->methods["Activate"] = [](auto&) { return runtime::Variant(); };
    explorers->methods["Item"] = [explorer](auto&) { return runtime::Variant(explorer); };
    app->methods["ActiveExplorer"] = [](auto&) { return runtime::Variant(nullptr); };
    app->methods["GetNamespace"] = [](auto&) {
      auto ns = std::make_shared<PropertyBag>("NameSpace");
      ns->methods["GetDefaultFolder"] = [](std::vector<runtime::Variant>& args) {
        auto folder = std::make_shared<PropertyBag>("MAPIFolder");
        // The folder's item type echoes the number asked for: GetDefaultFolder(2) yields a folder
        // with DefaultItemType 2.
        folder->props["DefaultItemType"] = runtime::CLng(args.at(0));
        return runtime::Variant(folder);
      };
      return runtime::Variant(ns);
    };
    app->methods["CreateItem"] = [this](std::vector<runtime::Variant>& args) {
      // Type 2 makes a ContactItem, and any other number a MailItem.
      auto item = std::make_shared<PropertyBag>(runtime::CLng(args.at(0)) == 2 ? "ContactItem" : "MailItem");
      item->methods["Save"] = [](auto&) { return runtime::Variant(); };
      item->methods["Display"] = [](auto&) { return runtime::Variant(); };
      items.push_back(item);
      return runtime::Variant(item);
    };
    runtime::RegisterClass("Outlook.Application", [this] {
      ++created;
      return runtime::ObjectPtr(app);
    });
  }
  ~FakeOutlook() { runtime::RegisterClass("Outlook.Application", {}); }
};

}  // namespace backendtest
