inherited frmBsTrvTC: TfrmBsTrvTC
  Left = 422
  Top = 430
  Caption = ''
  Position = poScreenCenter
  WindowState = wsNormal
  PixelsPerInch = 96
  TextHeight = 12
  object pnlBottom: TPanel
    Left = 0
    Top = 39
    Width = 535
    Height = 293
    Align = alClient
    BevelOuter = bvNone
    TabOrder = 1
    object Splitter1: TSplitter
      Left = 171
      Top = 0
      Height = 293
    end
    object pnlLeft: TPanel
      Left = 0
      Top = 0
      Width = 171
      Height = 293
      Align = alLeft
      TabOrder = 0
      object trvList: TTreeView
        Left = 1
        Top = 1
        Width = 169
        Height = 291
        Align = alClient
        Indent = 19
        TabOrder = 0
      end
    end
    object pnlNo: TPanel
      Left = 174
      Top = 0
      Width = 361
      Height = 293
      Align = alClient
      BevelOuter = bvNone
      Caption = 'pnlNo'
      TabOrder = 1
      object Splitter2: TSplitter
        Left = 0
        Top = 149
        Width = 361
        Height = 2
        Cursor = crVSplit
        Align = alTop
      end
      object pnlBTop: TPanel
        Left = 0
        Top = 0
        Width = 361
        Height = 149
        Align = alTop
        BevelOuter = bvNone
        Caption = 'pnlBTop'
        TabOrder = 0
        object pnlRightTop: TPanel
          Left = 0
          Top = 0
          Width = 361
          Height = 126
          Align = alClient
          TabOrder = 0
        end
        object pnlTopMessage: TPanel
          Left = 0
          Top = 126
          Width = 361
          Height = 23
          Align = alBottom
          TabOrder = 1
        end
      end
      object pnlBBotton: TPanel
        Left = 0
        Top = 151
        Width = 361
        Height = 142
        Align = alClient
        BevelOuter = bvNone
        Caption = 'pnlBBotton'
        TabOrder = 1
        object pnlRightBottom: TPanel
          Left = 0
          Top = 0
          Width = 361
          Height = 120
          Align = alClient
          TabOrder = 0
        end
        object pnlBottonMessage: TPanel
          Left = 0
          Top = 120
          Width = 361
          Height = 22
          Align = alBottom
          TabOrder = 1
        end
      end
    end
  end
end
