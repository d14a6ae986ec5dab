#pragma once
// The window tracker: hears the Application's Startup, Quit and ItemSend events, follows every
// explorer and every inspector of a handled item through a sink each, and points the one
// toolbar object at the window that was activated or selected last.
#include <memory>
#include <vector>

#include "office/CommandBars.h"
#include "outlook/Outlook.h"
#include "runtime/Collection.h"
#include "runtime/Object.h"
#include "runtime/Signal.h"

namespace addin {

// One tracked explorer.
class cExplorerEvents : public runtime::Object {
 public:
  ~cExplorerEvents() override;
  std::string TypeName() const override { return "cExplorerEvents"; }

  bool blnClosed = false;

  const outlook::ExplorerPtr& oueMyExplorer() const { return oueMyExplorer_; }
  // Setting the explorer starts its events (and drops those of the one before).
  void oueMyExplorer(outlook::ExplorerPtr explorer);
  const office::CommandBarsPtr& objCommandBars() const { return objCommandBars_; }
  void objCommandBars(office::CommandBarsPtr bars);

  void oueMyExplorer_Activate();
  void oueMyExplorer_BeforeFolderSwitch(const outlook::FolderPtr& NewFolder, bool& Cancel);
  void oueMyExplorer_Close();
  void oueMyExplorer_Deactivate();
  void oueMyExplorer_SelectionChange();
  void objCommandBars_OnUpdate();

 private:
  std::shared_ptr<cExplorerEvents> Self();
  outlook::ExplorerPtr oueMyExplorer_;
  std::vector<runtime::Connection> explorerEvents_;
  office::CommandBarsPtr objCommandBars_;
  runtime::Connection barsEvents_;
  bool blnFolderHandled_ = false;
};
using cExplorerEventsPtr = std::shared_ptr<cExplorerEvents>;

// One tracked inspector.
class cInspectorEvents : public runtime::Object {
 public:
  ~cInspectorEvents() override;
  std::string TypeName() const override { return "cInspectorEvents"; }

  const outlook::InspectorPtr& ouiMyInspector() const { return ouiMyInspector_; }
  void ouiMyInspector(outlook::InspectorPtr inspector);
  void ouiMyInspector_Activate();
  // The inspector closed: its sink leaves the tracker.
  void ouiMyInspector_Close();

 private:
  void DropSink();
  outlook::InspectorPtr ouiMyInspector_;
  std::vector<runtime::Connection> inspectorEvents_;
};
using cInspectorEventsPtr = std::shared_ptr<cInspectorEvents>;

class cCalendarReactions : public runtime::Object {
 public:
  cCalendarReactions();
  ~cCalendarReactions() override;
  std::string TypeName() const override { return "cCalendarReactions"; }

  runtime::CollectionPtr colExplorers;   // cExplorerEvents, by position
  runtime::CollectionPtr colInspectors;  // cInspectorEvents, by position

  const outlook::ApplicationPtr& ouaMyOutlook() const { return ouaMyOutlook_; }
  void ouaMyOutlook(outlook::ApplicationPtr app);
  const std::shared_ptr<outlook::Explorers>& ouesMyExplorers() const { return ouesMyExplorers_; }
  void ouesMyExplorers(std::shared_ptr<outlook::Explorers> explorers);
  const std::shared_ptr<outlook::Inspectors>& ouisMyInspectors() const { return ouisMyInspectors_; }
  void ouisMyInspectors(std::shared_ptr<outlook::Inspectors> inspectors);

  void AddExplorer(const outlook::ExplorerPtr& explorer);

  void ouaMyOutlook_Startup();
  void ouaMyOutlook_Quit();
  void ouaMyOutlook_ItemSend(const outlook::ItemPtr& Item, bool& Cancel);
  void ouesMyExplorers_NewExplorer(const outlook::ExplorerPtr& Explorer);
  void ouisMyInspectors_NewInspector(const outlook::InspectorPtr& Inspector);

 private:
  std::shared_ptr<cCalendarReactions> Self();
  outlook::ApplicationPtr ouaMyOutlook_;
  std::vector<runtime::Connection> appEvents_;
  std::shared_ptr<outlook::Explorers> ouesMyExplorers_;
  runtime::Connection explorersEvents_;
  std::shared_ptr<outlook::Inspectors> ouisMyInspectors_;
  runtime::Connection inspectorsEvents_;
};

}  // namespace addin
