// The services object of a window: each data window registers the object its datasets
// work through, and the datasets' routines (calculated fields, window filters and
// variables, the lookup of a field) find it from the window or one of its datasets.
#pragma once

class QObject;
class TMyAppUtils;

// How a window finds its services object.
enum class TServicesSource {
    Own,  // the services object registered with it (list, crosstab, report, chart, search,
          // work-request window)
    Main, // the main window's (the start-up host)
};
// Registers the window's services object (Services ignored for Main), and the dataset
// services its datasets find through their owner (NewWorkDataSetServices). The entry goes
// with the window.
void RegisterWindowServices(QObject* Window, TMyAppUtils* Services, TServicesSource Source = TServicesSource::Own);
// The services object of a window or dataset: a dataset is replaced by its owner; then
// the registered object (the main window's for Main; the main window is the registered
// window of kind TWindowKind::Main). Null for anything else, also for a dataset without
// an owner. Changes nothing.
TMyAppUtils* GetOwnerAppUtils(QObject* WindowOrDataSet);
