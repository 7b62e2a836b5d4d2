#pragma once

#include "catalogue/BookService.h"

#include <QDialog>
#include <memory>

class DataSet;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class TBookLookupWiring;
class TFieldBinder;
class TGridView;
class TPicManager;

// The book editor ("书刊信息录入" for a new title, "书刊信息修改" for a stored one): the
// title's fields on two pages, its copies held as pending changes, its picture, and the
// save of all of them in one transaction.
class TBooksEditForm : public QDialog
{
    Q_OBJECT

public:
    // A stored title (`bookId` > 0) or a new one (0), in the shared book and copy data sets.
    explicit TBooksEditForm(qint64 bookId = 0, QWidget* parent = nullptr);
    ~TBooksEditForm() override;

    bool IsNewTitle() const;
    // The key of the title saved last; 0 before a save.
    qint64 SavedBookID() const { return m_savedKey; }

    // The duplicate check of the ISBN (0) or title (1) field.
    void DuplicateCheck(int fieldKind);
    // The class lookup from 分类号 (`codeField` true) or 分类名称.
    void ClassLookup(bool codeField);
    void PublisherLookup();
    // "添加复本条形码  (F5)", "修改(&M)", "删除(&D)", "查找(&T)" of the copy grid.
    void AddCopies();
    void EditCopy();
    void DeleteCopies();
    void FindCopy();
    // "保存(&S)": true when saved.
    bool Save();

    QTabWidget* Pages;
    QWidget* BasicPage;
    QWidget* ExtraPage;
    QLineEdit* ISBNEdit;
    QLineEdit* BookNameEdit;
    QLineEdit* InputCodeEdit;
    QLineEdit* AuthorEdit;
    QComboBox* BookTypeCombo;
    QLineEdit* CateCodeEdit;
    QLineEdit* CateNameEdit;
    QLineEdit* PublisherEdit;
    QComboBox* PublishPlaceCombo;
    QLineEdit* PublishDateEdit;
    QLineEdit* PriceEdit;
    QLineEdit* KeywordsEdit;
    QLineEdit* SeriesEdit;
    QComboBox* EditionCombo;
    QComboBox* LanguageCombo;
    QComboBox* FaceInfoCombo;
    QComboBox* AddonsCombo;
    QLineEdit* CNEdit;
    QComboBox* PeriodsCombo;
    QLineEdit* UpDeptEdit;
    QPlainTextEdit* MemoEdit;
    QPushButton* AddCopiesButton;
    QPushButton* EditCopyButton;
    QPushButton* DeleteCopiesButton;
    QPushButton* FindCopyButton;
    TGridView* CopyGrid;
    // The online lookup's controls, beside the ISBN field.
    QWidget* LookupSlot;
    QPushButton* LookupButton;
    QCheckBox* AutoLookupCheck;
    QPlainTextEdit* ContentIntroEdit;
    QLineEdit* RegDateEdit;
    QLineEdit* OperatorEdit;
    QLabel* PictureLabel;
    QPushButton* PictureLoadButton;
    QPushButton* PicturePasteButton;
    QPushButton* PictureClearButton;
    QPushButton* PicturePreviewButton;
    QLabel* TotalCountLabel;
    QLabel* LoanCountLabel;
    QLabel* RemainCountLabel;
    QCheckBox* ContinueCheck;
    QCheckBox* AutoCreatorCheck;
    QPushButton* SaveButton;
    QPushButton* CancelButton;

    void reject() override;

protected:
    void done(int result) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildBasicPage();
    void buildExtraPage();
    void startNewTitle();
    void openTitle(qint64 bookId);
    void runOpeningSteps();
    void updateCounters();
    void discardAll();
    void takeLookupResult();

    DataSet& m_books;
    DataSet& m_copies;
    TBookSaveService m_service;
    TFieldBinder* m_binder = nullptr;
    TPicManager* m_pictures = nullptr;
    TBookLookupWiring* m_lookup = nullptr;
    qint64 m_savedKey = 0;
    bool m_switched = false; // the duplicate check switched to a stored title
    bool m_shown = false;
};
