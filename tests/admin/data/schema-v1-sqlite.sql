-- The library schema of version 1, before the first upgrade step (views: the program's).
CREATE TABLE Users_tab (
  UserID INTEGER PRIMARY KEY AUTOINCREMENT,
  UserCode TEXT COLLATE NOCASE CHECK (length(UserCode) <= 20),
  UserPwd TEXT COLLATE NOCASE CHECK (length(UserPwd) <= 20),
  UserName TEXT COLLATE NOCASE CHECK (length(UserName) <= 10),
  Title TEXT COLLATE NOCASE CHECK (length(Title) <= 20),
  Dept TEXT COLLATE NOCASE CHECK (length(Dept) <= 20),
  IsLock INTEGER DEFAULT 0,
  Memo TEXT COLLATE NOCASE CHECK (length(Memo) <= 50)
);
CREATE INDEX IX_Users_tab_UserCode ON Users_tab (UserCode);
CREATE TABLE UserFun_tab (
  FunID INTEGER PRIMARY KEY AUTOINCREMENT,
  FunKey INTEGER,
  FunName TEXT COLLATE NOCASE CHECK (length(FunName) <= 16),
  FunCate INTEGER,
  FunCode INTEGER,
  IsUsed INTEGER DEFAULT 1,
  ImgIndex INTEGER,
  FunMemo TEXT COLLATE NOCASE
);
CREATE TABLE UserAccredit_tab (
  AccID INTEGER PRIMARY KEY AUTOINCREMENT,
  UserID INTEGER,
  FunID INTEGER,
  IsOpen INTEGER DEFAULT 0,
  IsOperate INTEGER DEFAULT 0,
  IsPrint INTEGER DEFAULT 0
);
CREATE INDEX IX_UserAccredit_tab_UserID ON UserAccredit_tab (UserID);
CREATE TABLE UserLog_tab (
  UserLogID INTEGER PRIMARY KEY AUTOINCREMENT,
  LogDate TEXT,
  LogTime TEXT COLLATE NOCASE CHECK (length(LogTime) <= 8),
  WinName TEXT COLLATE NOCASE CHECK (length(WinName) <= 16),
  OperateContent TEXT COLLATE NOCASE CHECK (length(OperateContent) <= 4),
  ComputerName TEXT COLLATE NOCASE CHECK (length(ComputerName) <= 20),
  UserCode TEXT COLLATE NOCASE CHECK (length(UserCode) <= 20),
  UserName TEXT COLLATE NOCASE CHECK (length(UserName) <= 10),
  Memo TEXT COLLATE NOCASE CHECK (length(Memo) <= 30)
);
CREATE INDEX IX_UserLog_tab_LogDate ON UserLog_tab (LogDate);
CREATE TABLE Par_tab (
  ParID INTEGER PRIMARY KEY AUTOINCREMENT,
  SystemName TEXT COLLATE NOCASE CHECK (length(SystemName) <= 50),
  CorpName TEXT COLLATE NOCASE CHECK (length(CorpName) <= 50),
  IsExitConfirm INTEGER DEFAULT 0,
  IsShowUserListOnLogin INTEGER DEFAULT 0,
  IsMaxBookManager INTEGER DEFAULT 1
);
CREATE TABLE Items_tab (
  ItemID INTEGER PRIMARY KEY AUTOINCREMENT,
  ItemCode INTEGER,
  ItemName TEXT COLLATE NOCASE CHECK (length(ItemName) <= 40),
  ItemCate INTEGER
);
CREATE INDEX IX_Items_tab_ItemCate ON Items_tab (ItemCate);
CREATE TABLE BookCate_tab (
  BookCateID INTEGER PRIMARY KEY AUTOINCREMENT,
  BookCateParentID INTEGER DEFAULT 0,
  BookCateCode TEXT COLLATE NOCASE CHECK (length(BookCateCode) <= 20),
  BookCateName TEXT COLLATE NOCASE CHECK (length(BookCateName) <= 100)
);
CREATE INDEX IX_BookCate_tab_BookCateParentID ON BookCate_tab (BookCateParentID);
CREATE INDEX IX_BookCate_tab_BookCateCode ON BookCate_tab (BookCateCode);
CREATE TABLE Publishers_tab (
  PublisherID INTEGER PRIMARY KEY AUTOINCREMENT,
  PublisherName TEXT COLLATE NOCASE CHECK (length(PublisherName) <= 100),
  PublisherInputCode TEXT COLLATE NOCASE CHECK (length(PublisherInputCode) <= 100),
  PublisherISBN TEXT COLLATE NOCASE CHECK (length(PublisherISBN) <= 20),
  PublisherPlace TEXT COLLATE NOCASE CHECK (length(PublisherPlace) <= 50)
);
CREATE INDEX IX_Publishers_tab_PublisherName ON Publishers_tab (PublisherName);
CREATE TABLE Books_tab (
  BookID INTEGER PRIMARY KEY AUTOINCREMENT,
  ISBNISSN TEXT COLLATE NOCASE CHECK (length(ISBNISSN) <= 20),
  BookName TEXT COLLATE NOCASE CHECK (length(BookName) <= 100),
  BookInputCode TEXT COLLATE NOCASE CHECK (length(BookInputCode) <= 100),
  Author TEXT COLLATE NOCASE CHECK (length(Author) <= 100),
  BookType TEXT COLLATE NOCASE CHECK (length(BookType) <= 40),
  CateCode TEXT COLLATE NOCASE CHECK (length(CateCode) <= 20),
  CateName TEXT COLLATE NOCASE CHECK (length(CateName) <= 100),
  Publisher TEXT COLLATE NOCASE CHECK (length(Publisher) <= 100),
  PublishPlace TEXT COLLATE NOCASE CHECK (length(PublishPlace) <= 50),
  PublishDate TEXT COLLATE NOCASE CHECK (length(PublishDate) <= 20),
  BookPrice NUMERIC,
  TotalCount INTEGER DEFAULT 0,
  LoanCount INTEGER DEFAULT 0,
  Keywords TEXT COLLATE NOCASE CHECK (length(Keywords) <= 200),
  SeriesName TEXT COLLATE NOCASE CHECK (length(SeriesName) <= 100),
  EditionTime TEXT COLLATE NOCASE CHECK (length(EditionTime) <= 40),
  BookLanguage TEXT COLLATE NOCASE CHECK (length(BookLanguage) <= 40),
  BookFaceInfo TEXT COLLATE NOCASE CHECK (length(BookFaceInfo) <= 40),
  BookAddons TEXT COLLATE NOCASE CHECK (length(BookAddons) <= 40),
  CN TEXT COLLATE NOCASE CHECK (length(CN) <= 20),
  PublishPeriods TEXT COLLATE NOCASE CHECK (length(PublishPeriods) <= 40),
  UpDept TEXT COLLATE NOCASE CHECK (length(UpDept) <= 100),
  ContentIntro TEXT COLLATE NOCASE,
  Memo TEXT COLLATE NOCASE CHECK (length(Memo) <= 100),
  RegDate TEXT,
  Operator TEXT COLLATE NOCASE CHECK (length(Operator) <= 20)
);
CREATE INDEX IX_Books_tab_ISBNISSN ON Books_tab (ISBNISSN);
CREATE INDEX IX_Books_tab_BookName ON Books_tab (BookName);
CREATE INDEX IX_Books_tab_CateCode ON Books_tab (CateCode);
CREATE TABLE Copies_tab (
  CopyID INTEGER PRIMARY KEY AUTOINCREMENT,
  BookID INTEGER,
  BookBarCode TEXT COLLATE NOCASE CHECK (length(BookBarCode) <= 40),
  BookState TEXT COLLATE NOCASE CHECK (length(BookState) <= 10),
  BookCode TEXT COLLATE NOCASE CHECK (length(BookCode) <= 40),
  BookRoom TEXT COLLATE NOCASE CHECK (length(BookRoom) <= 40),
  BookPos TEXT COLLATE NOCASE CHECK (length(BookPos) <= 40),
  VolumeInfo TEXT COLLATE NOCASE CHECK (length(VolumeInfo) <= 40),
  Price NUMERIC,
  RegDate TEXT,
  Operator TEXT COLLATE NOCASE CHECK (length(Operator) <= 20)
);
CREATE INDEX IX_Copies_tab_BookID ON Copies_tab (BookID);
CREATE INDEX IX_Copies_tab_BookBarCode ON Copies_tab (BookBarCode);
CREATE INDEX IX_Copies_tab_BookCode ON Copies_tab (BookCode);
CREATE TABLE ReaderCate_tab (
  ReaderCateID INTEGER PRIMARY KEY AUTOINCREMENT,
  ReaderCateName TEXT COLLATE NOCASE CHECK (length(ReaderCateName) <= 40),
  LimitBooksCount INTEGER,
  LimitDays INTEGER,
  ReLoanTimes INTEGER,
  ReLoanDays INTEGER
);
CREATE TABLE Readers_tab (
  ReaderID INTEGER PRIMARY KEY AUTOINCREMENT,
  ReaderName TEXT COLLATE NOCASE CHECK (length(ReaderName) <= 20),
  ReaderInputCode TEXT COLLATE NOCASE CHECK (length(ReaderInputCode) <= 20),
  ReaderCode TEXT COLLATE NOCASE CHECK (length(ReaderCode) <= 20),
  CardID TEXT COLLATE NOCASE CHECK (length(CardID) <= 20),
  ReaderCateID INTEGER,
  Sex INTEGER DEFAULT 1,
  BirthDate TEXT,
  CorpName TEXT COLLATE NOCASE CHECK (length(CorpName) <= 40),
  DeptName TEXT COLLATE NOCASE CHECK (length(DeptName) <= 40),
  IDCard TEXT COLLATE NOCASE CHECK (length(IDCard) <= 18),
  WorkCard TEXT COLLATE NOCASE CHECK (length(WorkCard) <= 20),
  WorkPhone TEXT COLLATE NOCASE CHECK (length(WorkPhone) <= 20),
  HomePhone TEXT COLLATE NOCASE CHECK (length(HomePhone) <= 20),
  MobilePhone TEXT COLLATE NOCASE CHECK (length(MobilePhone) <= 20),
  EMail TEXT COLLATE NOCASE CHECK (length(EMail) <= 40),
  Address TEXT COLLATE NOCASE CHECK (length(Address) <= 50),
  Memo TEXT COLLATE NOCASE CHECK (length(Memo) <= 50),
  RegDate TEXT,
  Operator TEXT COLLATE NOCASE CHECK (length(Operator) <= 20)
);
CREATE INDEX IX_Readers_tab_ReaderCode ON Readers_tab (ReaderCode);
CREATE INDEX IX_Readers_tab_CardID ON Readers_tab (CardID);
CREATE INDEX IX_Readers_tab_ReaderName ON Readers_tab (ReaderName);
CREATE TABLE LoanList_tab (
  LoanListID INTEGER PRIMARY KEY AUTOINCREMENT,
  CopyID INTEGER,
  BookID INTEGER,
  ReaderID INTEGER,
  LoanDate TEXT,
  LoanTime TEXT COLLATE NOCASE CHECK (length(LoanTime) <= 8),
  ShouldReturnDate TEXT,
  ReLoanTimes INTEGER DEFAULT 0,
  ReLoanDate TEXT,
  IsReturn INTEGER DEFAULT 0,
  FactReturnDate TEXT,
  FactReturnTime TEXT COLLATE NOCASE CHECK (length(FactReturnTime) <= 8),
  LoanOperator TEXT COLLATE NOCASE CHECK (length(LoanOperator) <= 20),
  ReturnOperator TEXT COLLATE NOCASE CHECK (length(ReturnOperator) <= 20)
);
CREATE INDEX IX_LoanList_tab_CopyID ON LoanList_tab (CopyID);
CREATE INDEX IX_LoanList_tab_BookID ON LoanList_tab (BookID);
CREATE INDEX IX_LoanList_tab_ReaderID_IsReturn ON LoanList_tab (ReaderID, IsReturn);
CREATE INDEX IX_LoanList_tab_IsReturn ON LoanList_tab (IsReturn);
CREATE INDEX IX_LoanList_tab_LoanDate ON LoanList_tab (LoanDate);
CREATE TABLE Bylaw_tab (
  BylawID INTEGER PRIMARY KEY AUTOINCREMENT,
  SortCode INTEGER,
  BylawTitle TEXT COLLATE NOCASE CHECK (length(BylawTitle) <= 50),
  BylawContent TEXT COLLATE NOCASE,
  Memo TEXT COLLATE NOCASE CHECK (length(Memo) <= 50),
  RegDate TEXT,
  Operator TEXT COLLATE NOCASE CHECK (length(Operator) <= 20)
);
CREATE TABLE Pictures_tab (
  PictureID INTEGER PRIMARY KEY AUTOINCREMENT,
  PictureCate TEXT COLLATE NOCASE CHECK (length(PictureCate) <= 20),
  JoinID INTEGER,
  PicContent BLOB
);
CREATE INDEX IX_Pictures_tab_PictureCate_JoinID ON Pictures_tab (PictureCate, JoinID);
