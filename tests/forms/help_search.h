#pragma once

// The pages a full-text search of a help collection finds, searched on a
// working copy of its own so that no help window's indexing runs beside it.

#include "app/help_collection.h"
#include "support/temporary_folder.h"

#include <QHelpEngine>
#include <QHelpSearchEngine>
#include <QSignalSpy>
#include <QStringList>

#include <filesystem>

inline QStringList SearchedPages(const std::filesystem::path& collection, const QString& words) {
    testsupport::TemporaryFolder cache;
    const auto copy = app::WritableHelpCollection(collection, cache.Path());
    if (!copy)
        return {};
    QHelpEngine engine(QString::fromStdString(copy->string()));
    if (!engine.setupData())
        return {};
    QHelpSearchEngine* search = engine.searchEngine();
    QSignalSpy indexed(search, &QHelpSearchEngine::indexingFinished);
    search->reindexDocumentation();
    if (!indexed.wait(60000))
        return {};
    QSignalSpy found(search, &QHelpSearchEngine::searchingFinished);
    search->search(words);
    if (!found.wait(30000))
        return {};
    QStringList pages;
    for (const QHelpSearchResult& result : search->searchResults(0, search->searchResultCount()))
        pages.append(result.url().fileName());
    return pages;
}
